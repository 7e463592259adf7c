#include "tests/support/task_outcome.h"

#include <chrono>
#include <exception>

#include "tests/support/await_task.h"

namespace quovex::test {

QString waitForFailure(QCoro::Task<void> task) {
    // Generous: opening media under a loaded machine can take a while, but a
    // task that never finishes must fail the test rather than hang it.
    try {
        awaitTask(std::move(task), std::chrono::seconds(60));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

}  // namespace quovex::test
