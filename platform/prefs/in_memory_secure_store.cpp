/*
 * Keeps entries in an in-memory map. Every operation first checks a failure set by failWith or
 * beAbsent, and throws that failure instead of touching the entries.
 */
#include "platform/prefs/in_memory_secure_store.h"

namespace quovex::platform {

void InMemorySecureStore::throwIfFailing() const {
    // absent_ is tested first so that beAbsent raises the unavailable subclass. clearFailure
    // resets only failure_, and a leftover absent_ is then ignored.
    if (failure_ && absent_) {
        throw SecureStoreUnavailableError(failure_->toStdString());
    }
    if (failure_) {
        throw SecureStoreError(failure_->toStdString());
    }
}

QCoro::Task<void> InMemorySecureStore::write(QString name, QString value) {
    throwIfFailing();
    entries_.insert(name, value);
    co_return;
}

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString name) {
    throwIfFailing();
    auto it = entries_.constFind(name);
    if (it == entries_.constEnd()) {
        co_return std::nullopt;
    }
    co_return *it;
}

QCoro::Task<void> InMemorySecureStore::remove(QString name) {
    throwIfFailing();
    entries_.remove(name);
    co_return;
}

}  // namespace quovex::platform
