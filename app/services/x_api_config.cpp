/*
 * Loads the X settings from a small JSON file. readXApiConfigFile checks that the file exists, is
 * readable and is small enough, then parseXApiConfig validates and trims the fields; optional
 * entries left out keep the struct's defaults. The parser's own messages are replaced by a generic
 * one, so the file's contents never reach an error. defaultXApiConfigPath chooses where to look,
 * and loadXApiConfig turns any failure into a logged problem text instead of an exception.
 */
#include "app/services/x_api_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/core/utils/json_fields.h"
#include "platform/json/json_parse.h"
#include "platform/log/debug_log.h"
#include "platform/net/http_rules.h"

namespace quovex::app {

namespace {

const char* const CONFIG_FILE_NAME = "x-api.json";
// The file is a few hundred bytes; anything near this is not ours.
constexpr qint64 MAX_CONFIG_BYTES = 64 * 1024;

[[noreturn]] void fail(const QString& text) {
    throw XApiConfigError(text.toStdString());
}

// An absent key keeps the default, which is checked for secure transport too. A present text is
// trimmed first. The error text names the key.
QUrl baseUrl(const json::Json& object, const char* key, const QUrl& fallback) {
    const std::optional<QString> text = json::optionalString(object, key);
    const QUrl url = text ? QUrl(text->trimmed()) : fallback;
    platform::requireSecureTransport(url, QStringLiteral("The X setting ") + key);
    return url;
}

}  // namespace

QUrl XApiConfig::endpoint(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/'))) {
        basePath.chop(1);
    }
    url.setPath(basePath + path, QUrl::TolerantMode);
    return url;
}

XApiConfig readXApiConfigFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        fail(QStringLiteral("The X configuration %1 does not exist").arg(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("The X configuration %1 cannot be read").arg(path));
    }
    if (file.size() > MAX_CONFIG_BYTES) {
        fail(QStringLiteral("The X configuration %1 is too large").arg(path));
    }
    // Reading is capped as well, so a file that grew after the size check is read only to just
    // past the limit, and the parse then fails.
    return parseXApiConfig(file.read(MAX_CONFIG_BYTES + 1), path);
}

XApiConfig parseXApiConfig(const QByteArray& bytes, const QString& path) {
    XApiConfig config;
    try {
        const json::Json object = platform::parseJson<json::Json>(platform::bytesOf(bytes));
        json::requireObject(object, "X configuration");
        config.consumerKey = json::requiredString(object, "consumerKey").trimmed();
        config.consumerSecret = json::requiredString(object, "consumerSecret").trimmed();
        config.apiBaseUrl = baseUrl(object, "apiBaseUrl", config.apiBaseUrl);
        config.uploadBaseUrl = baseUrl(object, "uploadBaseUrl", config.uploadBaseUrl);
        config.webBaseUrl = baseUrl(object, "webBaseUrl", config.webBaseUrl);
        if (const std::optional<qint64> port = json::optionalInteger(object, "callbackPort")) {
            // Rejected before the narrowing cast; otherwise 70000 would silently become port 4464.
            if (*port < 1 || *port > 65535) {
                fail(QStringLiteral("The X configuration %1 has no valid callbackPort").arg(path));
            }
            config.callbackPort = static_cast<quint16>(*port);
        }
    } catch (const XApiConfigError&) {
        throw;
    } catch (const platform::InsecureTransportError&) {
        throw;
    } catch (const std::exception&) {
        // The parser's message quotes the text around the fault, which may be the secret.
        fail(QStringLiteral("The X configuration %1 is not a valid JSON object").arg(path));
    }
    // Checked after trimming, so a key or secret of only whitespace counts as missing.
    if (config.consumerKey.isEmpty() || config.consumerSecret.isEmpty()) {
        fail(QStringLiteral("The X configuration %1 lacks the consumer key or secret").arg(path));
    }
    return config;
}

QString defaultXApiConfigPath() {
    const QString configured =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
            .filePath(QString::fromLatin1(CONFIG_FILE_NAME));
    const QString beside = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QString::fromLatin1(CONFIG_FILE_NAME));
    for (const QString& candidate : {configured, beside}) {
        if (QFile::exists(candidate)) {
            return QDir::cleanPath(candidate);
        }
    }
    // When neither file exists, the configuration-directory path is returned, so the later error
    // names where the file is expected.
    return QDir::cleanPath(configured);
}

// Never lets a std::exception escape. A failure is logged and returned as the problem text with no
// configuration; success gives an empty problem.
XApiConfigSource loadXApiConfig(const QString& path) {
    try {
        return {readXApiConfigFile(path), {}};
    } catch (const std::exception& error) {
        const QString problem = QString::fromUtf8(error.what());
        platform::debugLog(QStringLiteral("X sharing unavailable: ") + problem);
        return {std::nullopt, problem};
    }
}

}  // namespace quovex::app
