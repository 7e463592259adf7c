#pragma once

#include <QDateTime>
#include <QStringView>

#include <chrono>
#include <variant>

#include <qcoro/qcorotask.h>

#include "app/services/auth_service.h"
#include "platform/state/state.h"

namespace quovex::app {

// Whether a JSON Web Token expires within `threshold` of `now` (UTC). A token
// that is not three dot-separated parts, whose payload does not decode or has
// no numeric "exp", counts as expiring.
bool tokenExpiringSoon(QStringView token, const QDateTime& now,
                       std::chrono::seconds threshold = std::chrono::seconds(300));

// Renews the user's ID token when forced or when the cached one is about to
// expire, and then increments authTokenRefreshTriggerProvider. Failures are
// logged and announce nothing.
QCoro::Task<void> refreshNow(platform::state::Ref& ref, User user, bool force);

namespace detail {
// The body of authTokenAutoRefreshProvider.
std::monostate runTokenRefreshTimers(platform::state::Ref& ref);
}  // namespace detail

}  // namespace quovex::app
