/*
 * Decides from the "exp" claim inside an ID token whether it needs renewing, renews it, and runs
 * the timers that do so for the signed-in user. runTokenRefreshTimers listens to
 * currentUserProvider and, for each signed-in user, starts a one-shot check after 15 seconds and a
 * forced refresh every 2700 seconds. Both timers call refreshNow, which bumps
 * authTokenRefreshTriggerProvider after a renewal so that watchers can react. The timer pair is
 * shared by the listener and the dispose hook, so either one cancels the same timers.
 */
#include "app/providers/token_refresh.h"

#include <QByteArray>

#include <cmath>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/core/utils/date_time.h"
#include "app/providers/auth_providers.h"
#include "platform/async/error_text.h"
#include "platform/json/json_parse.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;
using platform::Timer;
using platform::state::Ref;

constexpr auto FIRST_CHECK_DELAY = 15s;
constexpr auto FORCED_REFRESH_INTERVAL = 2700s;

// Base64 of either alphabet, with or without padding.
std::optional<QByteArray> decodeBase64(QByteArray text) {
    // Maps the URL-safe alphabet onto the standard one, so one decoder handles both.
    text.replace('-', '+').replace('_', '/');
    // No byte count encodes to a length of 1 mod 4, so padding cannot fix such a length; for
    // example, 5 characters are rejected.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    // Pads to a multiple of four, so "eyJ" becomes "eyJ=".
    while (text.size() % 4 != 0) {
        text.append('=');
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

}  // namespace

bool tokenExpiringSoon(QStringView token, const QDateTime& now, std::chrono::seconds threshold) {
    const QList<QStringView> parts = token.split(u'.');
    if (parts.size() != 3) {
        return true;
    }
    const std::optional<QByteArray> payload = decodeBase64(parts[1].toLatin1());
    if (!payload) {
        return true;
    }
    // Parsing rejects text that is not UTF-8.
    const auto claims = platform::parseJsonOrDiscarded<nlohmann::json>(platform::bytesOf(*payload));
    if (!claims.is_object()) {
        return true;
    }
    const auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number()) {
        return true;
    }
    const double seconds = std::trunc(exp->get<double>());
    // An expiry no date-time can hold is a decoding failure, not a fresh token.
    constexpr double maxSeconds = double(DateTime::MAX_MICROSECONDS_SINCE_EPOCH / 1'000'000);
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxSeconds) {
        return true;
    }
    // For example, with exp 1000, a now of 800,000 ms and the default 300 s threshold, leftMs is
    // 200,000, which is not above 300,000, so the token counts as expiring.
    const double leftMs = seconds * 1000.0 - double(now.toMSecsSinceEpoch());
    return !(leftMs > double(std::chrono::milliseconds(threshold).count()));
}

QCoro::Task<void> refreshNow(Ref& ref, User user, bool force) {
    std::exception_ptr failure;
    // Exceptions from either token request are caught here and logged below, never rethrown to the
    // timer callbacks.
    try {
        QCoro::Task<QString> cachedRequest = user.getIdToken(false);
        const QString cached = co_await cachedRequest;
        const QDateTime now = ref.read(platform::state::clockProvider)->now();
        if (!force && !cached.isEmpty() && !tokenExpiringSoon(cached, now)) {
            co_return;
        }
        QCoro::Task<QString> renewed = user.getIdToken(force);
        co_await renewed;
        // Reached only after the renewal completed without throwing.
        ref.read(authTokenRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        platform::debugLog(QStringLiteral("Failed to force-refresh ID token: ") +
                           platform::errorText(failure));
    }
}

namespace detail {

std::monostate runTokenRefreshTimers(Ref& ref) {
    // Without an auth instance no timers start, and the provider still yields its empty value.
    if (!ref.watch(firebaseAuthProvider)) {
        return {};
    }
    platform::Clock* clock = ref.watch(platform::state::clockProvider);
    auto timers = std::make_shared<std::pair<Timer, Timer>>();
    Ref* self = &ref;
    ref.listen(
        currentUserProvider,
        [self, clock, timers](const auto&, const std::optional<User>& user) {
            // Cancels first, so a user switch or sign-out leaves no timers running for the
            // previous user.
            timers->first.cancel();
            timers->second.cancel();
            if (!user) {
                return;
            }
            const User signedIn = *user;
            timers->first = clock->singleShot(
                FIRST_CHECK_DELAY, [self, signedIn] { refreshNow(*self, signedIn, false); });
            timers->second = clock->periodic(
                FORCED_REFRESH_INTERVAL, [self, signedIn] { refreshNow(*self, signedIn, true); });
        },
        platform::state::ListenOptions{.fireImmediately = true});
    ref.onDispose([timers] {
        timers->first.cancel();
        timers->second.cancel();
    });
    return {};
}

}  // namespace detail

}  // namespace quovex::app
