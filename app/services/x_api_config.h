#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace quovex::app {

// The application's registration with X and where X is reached. Read from
// "x-api.json"; the consumer secret is never logged or shown.
struct XApiConfig {
    QString consumerKey;
    QString consumerSecret;
    QUrl apiBaseUrl = QUrl(QStringLiteral("https://api.twitter.com"));
    QUrl uploadBaseUrl = QUrl(QStringLiteral("https://upload.twitter.com"));
    QUrl webBaseUrl = QUrl(QStringLiteral("https://x.com"));
    quint16 callbackPort = 8642;

    // `path` (percent-encoded) appended to a base URL, which may carry a path of its own.
    static QUrl endpoint(const QUrl& base, const QString& path);

    bool operator==(const XApiConfig&) const = default;
};

class XApiConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a JSON object with "consumerKey" and "consumerSecret" (required) and
// "apiBaseUrl", "uploadBaseUrl", "webBaseUrl", "callbackPort" (optional).
// Throws XApiConfigError when the file is missing or unusable, and
// platform::InsecureTransportError for a URL that is not https (or loopback http).
XApiConfig readXApiConfigFile(const QString& path);
// The same for the file's bytes; `path` only names the file in the errors.
XApiConfig parseXApiConfig(const QByteArray& bytes, const QString& path);

// The application's configuration directory, then beside the executable: the
// first existing "x-api.json", else the one in the configuration directory.
QString defaultXApiConfigPath();

// What the application found: the configuration, or why there is none.
struct XApiConfigSource {
    std::optional<XApiConfig> config;
    QString problem;

    bool operator==(const XApiConfigSource&) const = default;
};

XApiConfigSource loadXApiConfig(const QString& path = defaultXApiConfigPath());

}  // namespace quovex::app
