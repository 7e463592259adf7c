/*
 * Reads the native Firebase configuration, an XML property list, into FirebaseOptions and keeps
 * the result as the process's default app. readFirebaseConfigFile checks that the file exists and
 * opens, then hands its bytes to plistStrings, which collects the key and string pairs of the
 * top-level dictionary. It then requires a non-empty trimmed API_KEY and PROJECT_ID. initializeApp
 * stores the result in a function-local static optional that defaultApp also reads, and every
 * failure is thrown as FirebaseInitializationError through fail.
 */
#include "platform/identity/firebase_options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace quovex::platform::identity {

namespace {

const char* const CONFIG_FILE_NAME = "GoogleService-Info.plist";

// The one slot shared by initializeApp and defaultApp, created on first use.
std::optional<FirebaseOptions>& defaultOptions() {
    static std::optional<FirebaseOptions> options;
    return options;
}

[[noreturn]] void fail(const QString& text) {
    throw FirebaseInitializationError(text.toStdString());
}

// The string values of the top-level dictionary of an XML property list.
QMap<QString, QString> plistStrings(const QByteArray& bytes, const QString& path) {
    QXmlStreamReader xml(bytes);
    QMap<QString, QString> values;
    // Counts open elements: 1 is the plist root, 2 its dictionary, 3 the entries of that
    // dictionary; anything deeper is walked past unread.
    int depth = 0;
    bool inTopDictionary = false;
    QString pendingKey;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QStringView name = xml.name();
            // A root other than plist stops the loop early, so atEnd() stays false and the check
            // after the loop fails without an XML error text.
            if (depth == 1 && name != u"plist") {
                break;
            }
            if (depth == 2 && name == u"dict") {
                inTopDictionary = true;
            } else if (inTopDictionary && depth == 3 && name == u"key") {
                // readElementText consumes the end tag, so the end-element branch never sees it
                // and depth is lowered here by hand.
                pendingKey = xml.readElementText();
                --depth;
            } else if (inTopDictionary && depth == 3 && name == u"string") {
                const QString text = xml.readElementText();
                --depth;
                // A string with no key before it is dropped. For key A, then integer 1, then
                // string x, the integer clears A at the depth-3 fallback branch, so x is not filed
                // under A.
                if (!pendingKey.isEmpty()) {
                    values.insert(pendingKey, text);
                }
                pendingKey.clear();
            } else if (depth == 3) {
                pendingKey.clear();
            }
        } else if (xml.isEndElement()) {
            // Leaving depth 2 closes the top dictionary, so any later dict-level entries are
            // ignored.
            if (depth == 2) {
                inTopDictionary = false;
            }
            --depth;
        }
    }
    // The loop only ends before the end of input through the break above, which reports as not a
    // property list.
    if (xml.hasError() || !xml.atEnd()) {
        fail(QStringLiteral("The Firebase configuration %1 is not an XML property list%2")
                 .arg(path, xml.hasError() ? QStringLiteral(": ") + xml.errorString() : QString()));
    }
    return values;
}

}  // namespace

FirebaseOptions readFirebaseConfigFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        fail(QStringLiteral("The Firebase configuration %1 does not exist").arg(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("The Firebase configuration %1 cannot be read: %2")
                 .arg(path, file.errorString()));
    }
    const QMap<QString, QString> values = plistStrings(file.readAll(), path);
    // A missing key gives an empty QString, so absent and blank values both fail the check below.
    FirebaseOptions options{values.value(QStringLiteral("API_KEY")).trimmed(),
                            values.value(QStringLiteral("PROJECT_ID")).trimmed()};
    // Checked in the order API_KEY, then PROJECT_ID: when both are missing, only API_KEY is named.
    for (const auto& [key, value] :
         {std::pair{"API_KEY", options.apiKey}, std::pair{"PROJECT_ID", options.projectId}}) {
        if (value.isEmpty()) {
            fail(QStringLiteral("The Firebase configuration %1 has no %2")
                     .arg(path, QString::fromLatin1(key)));
        }
    }
    return options;
}

QString FirebaseApp::defaultConfigPath() {
    const QString appDir = QCoreApplication::applicationDirPath();
    // The bundle layout keeps resources beside the executable's directory; cleanPath later folds
    // the "..", e.g. Contents/MacOS/../Resources becomes Contents/Resources.
    const QString bundled =
        QDir(appDir).filePath(QStringLiteral("../Resources/") + CONFIG_FILE_NAME);
    const QStringList candidates = {
        bundled,
        QDir(appDir).filePath(CONFIG_FILE_NAME),
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
            .filePath(CONFIG_FILE_NAME),
    };
    for (const QString& candidate : candidates) {
        if (QFile::exists(candidate)) {
            return QDir::cleanPath(candidate);
        }
    }
    // With no candidate on disk, the bundle path is returned so the later read fails naming that
    // location.
    return QDir::cleanPath(bundled);
}

FirebaseOptions FirebaseApp::initializeApp(const QString& configPath) {
    // Cleared before reading, so a throwing read leaves no default app rather than the previous
    // one.
    defaultOptions().reset();
    FirebaseOptions options = readFirebaseConfigFile(configPath);
    defaultOptions() = options;
    return options;
}

std::optional<FirebaseOptions> FirebaseApp::defaultApp() {
    return defaultOptions();
}

}  // namespace quovex::platform::identity
