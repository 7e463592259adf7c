#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace quovex::testing {

// Runs the task to its end in a nested event loop and returns the text of
// the exception it ended with, or an empty text when it succeeded.
// (QCoro::waitFor never returns when the task throws.)
QString waitForFailure(QCoro::Task<void> task);

}  // namespace quovex::testing
