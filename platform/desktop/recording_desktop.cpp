/*
 * RecordingDesktop installs itself as desktop() for its lifetime. It logs each request in its
 * public lists and applies the same URL admission as the system desktop.
 */
#include "platform/desktop/recording_desktop.h"

namespace quovex::platform {

RecordingDesktop::RecordingDesktop() {
    setDesktopForTesting(this);
}

RecordingDesktop::~RecordingDesktop() {
    setDesktopForTesting(nullptr);
}

bool RecordingDesktop::openUrl(const QUrl& url) {
    requestedUrls.append(url);
    // A refused address appears in requestedUrls only: it is not added to openedUrls and onOpen is
    // not called.
    if (!admitUrlToOpen(url)) {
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
