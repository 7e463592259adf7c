/*
 * SystemDesktop serves the Desktop calls through Qt. URLs pass admitUrlToOpen before going to
 * QDesktopServices, and text goes to the clipboard. A file is revealed through the freedesktop
 * FileManager1 D-Bus service, falling back to opening its folder. The version comes from
 * QCoreApplication, and the build number is kept as a dynamic property on the application object.
 * desktop() returns a function-local SystemDesktop unless replacementSlot holds a pointer set by
 * setDesktopForTesting.
 */
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

#include "platform/desktop/desktop.h"
#include "platform/log/debug_log.h"

namespace quovex::platform {

namespace {

const char* const BUILD_NUMBER_PROPERTY = "quovexBuildNumber";

class SystemDesktop final : public Desktop {
  public:
    bool openUrl(const QUrl& url) override {
        if (!admitUrlToOpen(url)) {
            return false;
        }
        return QDesktopServices::openUrl(url);
    }

    void copyText(const QString& text) override {
        // When no clipboard is returned, the text is silently not copied.
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
        }
    }

    bool revealFile(const QString& path) override {
        const QFileInfo info(path);
        if (!info.exists()) {
            return false;
        }
        const QUrl file = QUrl::fromLocalFile(info.absoluteFilePath());
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        // Checking the registration first lets a session without that file manager fall straight
        // back to the folder.
        if (bus.isConnected() && bus.interface() &&
            bus.interface()->isServiceRegistered(service).value()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                service, QStringLiteral("/org/freedesktop/FileManager1"), service,
                QStringLiteral("ShowItems"));
            // ShowItems takes a list of file URIs and a startup id; here the id is left empty.
            call << QStringList{file.toString()} << QString();
            // This blocks for up to 5000 ms. An error reply or a timeout falls through to opening
            // the folder.
            if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage) {
                return true;
            }
        }
        // For example, /home/u/notes.txt opens /home/u; the answer is whatever QDesktopServices
        // reports.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
    }

    QString applicationVersion() const override { return QCoreApplication::applicationVersion(); }

    QString applicationBuildNumber() const override {
        const QCoreApplication* app = QCoreApplication::instance();
        return app ? app->property(BUILD_NUMBER_PROPERTY).toString() : QString();
    }
};

// A function-local static gives the slot a defined initial value before any caller reaches it.
Desktop*& replacementSlot() {
    static Desktop* replacement = nullptr;
    return replacement;
}

}  // namespace

bool isOpenableUrl(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    // The scheme is compared in lower case, so "HTTPS" is admitted like "https".
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        // A mailto address needs a non-empty path, so a bare "mailto:" is refused.
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool admitUrlToOpen(const QUrl& url) {
    if (isOpenableUrl(url)) {
        return true;
    }
    // Only the scheme is logged, cut to 32 characters so an overlong one cannot flood the log.
    const QString scheme = url.scheme().left(32);
    debugLog(scheme.isEmpty()
                 ? QStringLiteral("Refused to open an address without a scheme")
                 : QStringLiteral("Refused to open an address with the scheme \"%1\"").arg(scheme));
    return false;
}

Desktop& desktop() {
    // The system desktop is built on the first call, even when a replacement is active.
    static SystemDesktop system;
    Desktop* replacement = replacementSlot();
    return replacement ? *replacement : system;
}

void setDesktopForTesting(Desktop* replacement) {
    replacementSlot() = replacement;
}

void setApplicationVersionInfo(const QString& version, const QString& buildNumber) {
    QCoreApplication::setApplicationVersion(version);
    // Without an application object the build number is not stored, and applicationBuildNumber
    // then returns an empty string.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->setProperty(BUILD_NUMBER_PROPERTY, buildNumber);
    }
}

}  // namespace quovex::platform
