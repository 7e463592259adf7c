#include <QApplication>

#include <clocale>

#include "app/core/demo/demo_snapshot.h"
#include "app/startup.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // libmpv refuses to start under a numeric locale other than C.
    std::setlocale(LC_NUMERIC, "C");
    quovex::app::RunningApplication running = quovex::app::startApplication();
    if (const QString shot = qEnvironmentVariable("QUOVEX_DEMO_SNAPSHOT"); !shot.isEmpty()) {
        quovex::app::DemoSnapshot::start(running.window.get(), *running.container, shot);
    }
    const int code = QApplication::exec();
    // The window goes before the state it shows.
    running.window.reset();
    return code;
}
