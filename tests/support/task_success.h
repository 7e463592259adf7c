#pragma once

#include <qcoro/qcorotask.h>

#include <utility>

namespace quovex::test {

// A task of any result type as one that answers true when it succeeds, so
// that operations of different types fit in one table column.
template <typename Task>
QCoro::Task<bool> succeeds(Task task) {
    co_await std::move(task);
    co_return true;
}

}  // namespace quovex::test
