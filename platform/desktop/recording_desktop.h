#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

#include "platform/desktop/desktop.h"

namespace quovex::platform {

// A desktop that opens, copies and reveals nothing and remembers what it was
// asked; installed for its lifetime. Refuses what the system desktop refuses.
class RecordingDesktop final : public Desktop {
  public:
    RecordingDesktop();
    ~RecordingDesktop() override;
    RecordingDesktop(const RecordingDesktop&) = delete;
    RecordingDesktop& operator=(const RecordingDesktop&) = delete;

    bool openUrl(const QUrl& url) override;
    void copyText(const QString& text) override;
    bool revealFile(const QString& path) override;
    QString applicationVersion() const override { return version; }
    QString applicationBuildNumber() const override { return buildNumber; }

    // Every address asked for, refused ones included, in order.
    QList<QUrl> requestedUrls;
    // The addresses handed on.
    QList<QUrl> openedUrls;
    QStringList copiedTexts;
    QStringList revealedFiles;
    QString version;
    QString buildNumber;
    // What an accepted openUrl and revealFile answer.
    bool openSucceeds = true;
    bool revealSucceeds = true;
    // Called for each address handed on (a stand-in browser, say).
    std::function<void(const QUrl&)> onOpen;
};

}  // namespace quovex::platform
