#pragma once

#include <QString>
#include <QUrl>

namespace quovex::platform {

// What the application asks of the desktop around it: the browser, the
// clipboard, the file manager and its own version. One instance serves the
// run; tests put a recording stand-in in its place.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // Hands `url` to the system browser or mail program. Only http, https and
    // mailto are opened; anything else is refused (false) with a log line
    // naming the scheme, never the address.
    virtual bool openUrl(const QUrl& url) = 0;
    // Puts `text` on the clipboard, exactly as given.
    virtual void copyText(const QString& text) = 0;
    // Shows the file at `path` in the file manager (its folder when the file
    // manager cannot select it); false when neither could be done.
    virtual bool revealFile(const QString& path) = 0;
    // The application's version ("" when unset) and build number ("" when
    // unknown), as `main` set them.
    virtual QString applicationVersion() const = 0;
    virtual QString applicationBuildNumber() const = 0;
};

// The schemes `openUrl` hands on.
bool isOpenableUrl(const QUrl& url);
// `isOpenableUrl`, logging a refusal by the scheme alone: the rest of an
// address may carry a token or a private path.
bool admitUrlToOpen(const QUrl& url);

// The desktop of this run: the system's, unless a test replaced it.
Desktop& desktop();
// Replaces the desktop for a test (nullptr restores the system's). The caller
// keeps ownership.
void setDesktopForTesting(Desktop* replacement);

// Shorthands for `desktop().…`.
inline bool openUrl(const QUrl& url) {
    return desktop().openUrl(url);
}
inline void copyText(const QString& text) {
    desktop().copyText(text);
}
inline bool revealFile(const QString& path) {
    return desktop().revealFile(path);
}
inline QString applicationVersion() {
    return desktop().applicationVersion();
}
inline QString applicationBuildNumber() {
    return desktop().applicationBuildNumber();
}

// Records the version and build number for `applicationVersion` (main calls
// it once; the version also goes to QCoreApplication).
void setApplicationVersionInfo(const QString& version, const QString& buildNumber);

}  // namespace quovex::platform
