#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <chrono>

#include "platform/log/debug_log.h"

namespace quovex::platform {

// Waits for work that must end before the program does. `wait(deadline)`
// blocks until the work is done or the deadline passes and says whether it
// is done; past a second, one line names `what` (e.g. "pictures being
// decoded") before the wait goes on, so that a long exit says why it is long.
template <class Wait>
void waitNamingAtExit(const QString& what, Wait wait) {
    if (wait(QDeadlineTimer(std::chrono::seconds(1)))) {
        return;
    }
    debugLog(QStringLiteral("The exit waits for ") + what);
    wait(QDeadlineTimer(QDeadlineTimer::Forever));
}

}  // namespace quovex::platform
