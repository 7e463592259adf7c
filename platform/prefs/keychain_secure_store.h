#pragma once

#include <chrono>

#include "platform/async/clock.h"
#include "platform/prefs/secure_store.h"

namespace quovex::platform {

// The secure store of the desktop (Secret Service on Linux, Keychain on macOS)
// through QtKeychain. A store that does not answer within `timeout` (no
// Secret Service, a locked keyring waiting for a prompt) fails the operation.
class KeychainSecureStore : public SecureStore {
  public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Quovex Browser"),
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                 Clock& clock = systemClock());

    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> remove(QString name) override;

  private:
    QString service_;
    std::chrono::milliseconds timeout_;
    Clock* clock_;
};

}  // namespace quovex::platform
