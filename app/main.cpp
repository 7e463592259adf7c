#include <QApplication>

#include <clocale>

#include "app/app_version.h"
#include "app/demo/demo_snapshot.h"
#include "app/demo/demo_tour.h"
#include "app/startup.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/termination_signals.h"

#if defined(QUOVEX_WITH_MIMALLOC)
#include <mimalloc.h>
#endif

int main(int argc, char* argv[]) {
#if defined(QUOVEX_WITH_MIMALLOC)
    // mimalloc keeps the pages a freed listing leaves empty for a while
    // before handing them back, and the pool threads that built the listing
    // sit idle after it: leaving a space of 100,000 items gave none back.
    // Handed back at once, what stays after leaving falls to about what
    // glibc keeps, with no longer stretches on the UI thread.
    mi_option_set(mi_option_decommit_delay, 0);
    mi_option_set(mi_option_segment_decommit_delay, 0);
#endif
    QApplication application(argc, argv);
    // libmpv refuses to start under a numeric locale other than C.
    std::setlocale(LC_NUMERIC, "C");
    quovex::platform::quitOnTerminationSignals();
    quovex::platform::setApplicationVersionInfo(QStringLiteral(QUOVEX_APP_VERSION),
                                                QStringLiteral(QUOVEX_APP_BUILD_NUMBER));
    quovex::app::RunningApplication running = quovex::app::startApplication();
    if (const QString tour = qEnvironmentVariable("QUOVEX_DEMO_TOUR"); !tour.isEmpty()) {
        // QUOVEX_DEMO_TOUR_STEPS names the steps to take (all when unset).
        const QStringList only =
            qEnvironmentVariable("QUOVEX_DEMO_TOUR_STEPS").split(u',', Qt::SkipEmptyParts);
        quovex::app::DemoTour::start(running.window.get(), *running.container, tour, only);
    } else if (const QString shot = qEnvironmentVariable("QUOVEX_DEMO_SNAPSHOT"); !shot.isEmpty()) {
        quovex::app::DemoSnapshot::start(running.window.get(), *running.container, shot);
    }
    const int code = QApplication::exec();
    quovex::app::finishPendingWrites(*running.container);
    // The window goes before the state it shows.
    running.window.reset();
    return code;
}
