#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

struct mpv_node;

namespace quovex::platform::detail {

// Copies the frame of a "screenshot-raw" reply into an image of its own.
// Nothing when the reply is not a frame this layer can read.
std::optional<QImage> imageFromScreenshot(const mpv_node& reply);

// JPEG bytes of the whole image; empty when encoding fails.
QByteArray encodeJpeg(const QImage& image, int quality);

}  // namespace quovex::platform::detail
