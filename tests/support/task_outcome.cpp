#include "tests/support/task_outcome.h"

#include <exception>

namespace quovex::test {
namespace {

QCoro::Task<QString> failureText(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

}  // namespace

QString waitForFailure(QCoro::Task<void> task) {
    return QCoro::waitFor(failureText(std::move(task)));
}

}  // namespace quovex::test
