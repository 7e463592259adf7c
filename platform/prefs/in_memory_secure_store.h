#pragma once

#include <QMap>

#include "platform/prefs/secure_store.h"

namespace quovex::platform {

// A secure store in memory, for tests; it can be told to fail like an
// unavailable keychain.
class InMemorySecureStore : public SecureStore {
  public:
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> remove(QString name) override;

    // Every later operation fails with SecureStoreError(message) until clearFailure().
    void failWith(QString message) {
        failure_ = std::move(message);
        absent_ = false;
    }
    // Every later operation fails with SecureStoreUnavailableError(message), as without a store.
    void beAbsent(QString message) {
        failure_ = std::move(message);
        absent_ = true;
    }
    void clearFailure() { failure_.reset(); }

    const QMap<QString, QString>& entries() const { return entries_; }

  private:
    void throwIfFailing() const;

    QMap<QString, QString> entries_;
    std::optional<QString> failure_;
    bool absent_ = false;
};

}  // namespace quovex::platform
