#pragma once

#include <QStringList>

namespace quovex::platform {

struct VideoPlayerOptions {
    // URL schemes the player may open (a path without a scheme counts as "file").
    // Empty leaves every protocol of the engine available.
    QStringList allowedProtocols;
    // False keeps libmpv from running its scripts, the external downloader
    // hook among them, which would otherwise hand a web location it cannot
    // open to an outside program.
    bool engineScripts = true;

    // Thumbnail extraction reads local files and web locations only.
    static VideoPlayerOptions forThumbnails() {
        return {.allowedProtocols = {QStringLiteral("file"), QStringLiteral("http"),
                                     QStringLiteral("https")}};
    }

    // The viewer opens the service's locations: local files and web
    // locations, nothing of the engine's own protocols, no scripts.
    static VideoPlayerOptions forViewer() {
        return {.allowedProtocols = {QStringLiteral("file"), QStringLiteral("http"),
                                     QStringLiteral("https")},
                .engineScripts = false};
    }
};

struct VideoOutputOptions {
    // Asked-for hardware decoding; the software render context decodes in
    // software whatever this says (detail::hardwareDecoding).
    bool hardwareAcceleration = true;
};

}  // namespace quovex::platform
