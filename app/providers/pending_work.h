#pragma once

#include <QStringList>

namespace quovex::app {

// What a store of the user's data still has running, in plain words: the way
// out never cuts a write, but may leave a read that no write waits for.
struct PendingWork {
    QStringList reads;
    QStringList writes;

    bool isEmpty() const { return reads.isEmpty() && writes.isEmpty(); }
};

}  // namespace quovex::app
