#include <QApplication>

#include <clocale>

#include "app/startup.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // libmpv refuses to start under a numeric locale other than C.
    std::setlocale(LC_NUMERIC, "C");
    quovex::app::RunningApplication running = quovex::app::startApplication();
    const int code = QApplication::exec();
    // The window goes before the state it shows.
    running.window.reset();
    return code;
}
