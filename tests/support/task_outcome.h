#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QtTest>

#include <exception>
#include <memory>
#include <optional>

#include "sdk/src/grpc_error.h"

namespace quovex::test {

// The end of a task driven to completion by runTask.
template <typename T>
struct TaskOutcome {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The GrpcError the task failed with, if that is how it failed.
    std::optional<sdk::GrpcError> grpcError() const {
        if (!error) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(error);
        } catch (const sdk::GrpcError& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

namespace detail {
template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
    try {
        outcome->value = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}
}  // namespace detail

// Lets the task run on; the outcome fills in when it finishes.
template <typename T>
std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    detail::collect(std::move(task), outcome);
    return outcome;
}

// Runs the event loop until the task finishes or the time runs out.
template <typename T>
TaskOutcome<T> runTask(QCoro::Task<T> task, int timeoutMs = 10000) {
    const auto outcome = startTask(std::move(task));
    // A task still running at the deadline shows as finished == false.
    static_cast<void>(QTest::qWaitFor([&outcome] { return outcome->finished; }, timeoutMs));
    return *outcome;
}

// Runs the task to its end in a nested event loop and returns the text of
// the exception it ended with, or an empty text when it succeeded.
// (QCoro::waitFor never returns when the task throws.)
QString waitForFailure(QCoro::Task<void> task);

}  // namespace quovex::test
