#include "app/providers/chip_filter_thread.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "platform/async/exit_wait.h"

namespace quovex::app {

namespace {

class ChipFilterThread : public QThreadPool {
  public:
    ChipFilterThread() {
        setMaxThreadCount(1);
        // A pass still running at exit holds records whose libraries are
        // torn down after static objects: it ends with the application.
        qAddPostRoutine(finishWork);
    }

  private:
    static void finishWork();
};

Q_GLOBAL_STATIC(ChipFilterThread, chipThread)

void ChipFilterThread::finishWork() {
    platform::waitNamingAtExit(QStringLiteral("the search chips being applied"),
                               [](QDeadlineTimer deadline) {
                                   return chipThread()->waitForDone(int(deadline.remainingTime()));
                               });
}

}  // namespace

QThreadPool* chipFilterThread() {
    return chipThread();
}

}  // namespace quovex::app
