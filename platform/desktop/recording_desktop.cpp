#include "platform/desktop/recording_desktop.h"

#include "platform/log/debug_log.h"

namespace quovex::platform {

RecordingDesktop::RecordingDesktop() {
    setDesktopForTesting(this);
}

RecordingDesktop::~RecordingDesktop() {
    setDesktopForTesting(nullptr);
}

bool RecordingDesktop::openUrl(const QUrl& url) {
    requestedUrls.append(url);
    if (!isOpenableUrl(url)) {
        debugLog(QStringLiteral("Refused to open an address with the scheme \"%1\"")
                     .arg(url.scheme().left(32)));
        return false;
    }
    openedUrls.append(url);
    if (onOpen) {
        onOpen(url);
    }
    return openSucceeds;
}

void RecordingDesktop::copyText(const QString& text) {
    copiedTexts.append(text);
}

bool RecordingDesktop::revealFile(const QString& path) {
    revealedFiles.append(path);
    return revealSucceeds;
}

}  // namespace quovex::platform
