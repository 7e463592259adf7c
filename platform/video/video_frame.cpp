/*
 * Turns the node map of a raw screenshot reply into an image of its own, and encodes images as
 * JPEG. Lookups go through member and integer, which give null or -1 for a missing or wrongly
 * typed entry, so imageFromScreenshot rejects a bad reply with one set of range checks.
 */
#include "platform/video/video_frame.h"

#include <mpv/client.h>

#include <QBuffer>
#include <QImageWriter>
#include <QSysInfo>

#include <cstring>

namespace quovex::platform::detail {
namespace {

const mpv_node* member(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP || map.u.list == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0) {
            return &map.u.list->values[i];
        }
    }
    return nullptr;
}

qint64 integer(const mpv_node* node) {
    return node != nullptr && node->format == MPV_FORMAT_INT64 ? node->u.int64 : -1;
}

}  // namespace

std::optional<QImage> imageFromScreenshot(const mpv_node& reply) {
    const qint64 width = integer(member(reply, "w"));
    const qint64 height = integer(member(reply, "h"));
    const qint64 stride = integer(member(reply, "stride"));
    const mpv_node* format = member(reply, "format");
    const mpv_node* data = member(reply, "data");
    // A stride below four bytes per pixel could not hold a row: a width of 100 needs a stride of
    // at least 400.
    if (width <= 0 || height <= 0 || stride < width * 4 || format == nullptr ||
        format->format != MPV_FORMAT_STRING || data == nullptr ||
        data->format != MPV_FORMAT_BYTE_ARRAY || data->u.ba == nullptr) {
        return std::nullopt;
    }
    // "bgr0" is the byte order B, G, R, x: Qt's RGB32 on a little-endian machine.
    if (std::strcmp(format->u.string, "bgr0") != 0 ||
        QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        return std::nullopt;
    }
    // Keeps the view from reading past the data: 100 rows at stride 400 need at least 40000 bytes.
    if (static_cast<qint64>(data->u.ba->size) < stride * height) {
        return std::nullopt;
    }
    const QImage view(static_cast<const uchar*>(data->u.ba->data), int(width), int(height),
                      int(stride), QImage::Format_RGB32);
    // The view only borrows the reply's bytes, so the copy keeps the result independent of the
    // reply's memory.
    return view.copy();
}

QByteArray encodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        return {};
    }
    return bytes;
}

}  // namespace quovex::platform::detail
