#pragma once

#include <QStringList>

namespace quovex::platform {

struct VideoPlayerOptions {
    // URL schemes the player may open (a path without a scheme counts as "file").
    // Empty leaves every protocol of the engine available.
    QStringList allowedProtocols;

    // Thumbnail extraction reads local files and web locations only.
    static VideoPlayerOptions forThumbnails() {
        return {.allowedProtocols = {QStringLiteral("file"), QStringLiteral("http"),
                                     QStringLiteral("https")}};
    }
};

struct VideoOutputOptions {
    // Hardware decoding where the machine offers it; the engine falls back to
    // software decoding otherwise.
    bool hardwareAcceleration = true;
};

}  // namespace quovex::platform
