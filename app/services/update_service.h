#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "app/services/release_feed.h"
#include "platform/async/clock.h"

class QNetworkAccessManager;

namespace quovex::app {

// What a check found: the newest published version ("0.0.0" when none could
// be read), whether it is newer than ours, and the page to open for it.
struct AppUpdateCheckResult {
    QString latestVersion;
    bool updateAvailable = false;
    QUrl releaseUrl;

    friend bool operator==(const AppUpdateCheckResult&, const AppUpdateCheckResult&) = default;
};

// A failed check; its text is "Exception: <message>".
class UpdateCheckException : public std::runtime_error {
  public:
    explicit UpdateCheckException(QString message);
    const QString& message() const { return message_; }

  private:
    QString message_;
};

inline constexpr const char* RELEASE_API_URL_VARIABLE = "QUOVEX_RELEASE_API_URL";
inline constexpr const char* RELEASE_WEB_URL_VARIABLE = "QUOVEX_RELEASE_WEB_URL";
inline constexpr const char* DEFAULT_RELEASE_API_URL = "https://api.github.com";
inline constexpr const char* DEFAULT_RELEASE_WEB_URL = "https://github.com";

// The variable's value trimmed, without a trailing "/", or `fallback` when it
// is unset or blank. Not checked here: the check refuses an insecure one.
QString configuredReleaseUrl(
    const char* variable, const char* fallback,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Asks the code-hosting service's release feed for the newest version of the
// browser. No state of its own; UI thread only.
class UpdateService {
  public:
    struct Options {
        QString apiBaseUrl =
            configuredReleaseUrl(RELEASE_API_URL_VARIABLE, DEFAULT_RELEASE_API_URL);
        QString webBaseUrl =
            configuredReleaseUrl(RELEASE_WEB_URL_VARIABLE, DEFAULT_RELEASE_WEB_URL);
        // The clock of each request's time limit.
        platform::Clock* clock = &platform::systemClock();
    };

    explicit UpdateService(Options options);
    UpdateService() : UpdateService(Options{}) {}
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // The latest release against `currentVersion`. Fails with an
    // UpdateCheckException for an unexpected status, a silent feed or an
    // answer that is no JSON, and with the underlying text for network, size
    // and other decoding failures.
    QCoro::Task<AppUpdateCheckResult> checkForUpdates(QString currentVersion);

    QUrl _latestReleaseApi() const;
    QUrl _tagsApi() const;
    QUrl _fallbackReleasePage() const;
    // The maker's page on the code-hosting service and the repository's issues.
    QUrl organisationPage() const;
    QUrl issuesPage() const;

  private:
    QString apiBaseUrl_;
    QString webBaseUrl_;
    platform::Clock* clock_;
    std::shared_ptr<QNetworkAccessManager> http_;
};

}  // namespace quovex::app
