#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace quovex::platform {

// The secure credential store failed or did not answer.
class SecureStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// There is no secure credential store to talk to at all (no Secret Service,
// no session bus): nothing was or can be kept in it.
class SecureStoreUnavailableError : public SecureStoreError {
  public:
    using SecureStoreError::SecureStoreError;
};

// The platform's secure credential store: one secret text per entry name.
// Every operation fails with SecureStoreError when the store fails, with
// SecureStoreUnavailableError when there is none; there is no fallback to plain storage.
class SecureStore {
  public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<void> write(QString name, QString value) = 0;
    // Nothing when no entry has that name.
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    // Removing a missing entry succeeds.
    virtual QCoro::Task<void> remove(QString name) = 0;
};

}  // namespace quovex::platform
