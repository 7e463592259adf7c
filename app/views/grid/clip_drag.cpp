/*
 * Builds and reads the payloads of clip drags. A payload is either a JSON array of media items
 * under `kMediaItemsMimeType` or a playlist index as decimal text under `kPlaylistIndexMimeType`,
 * each carried in a `ClipDragData` that remembers its source widget. The readers return nothing
 * for a null payload, a missing format or data they cannot parse. The window helpers accept a
 * payload only when it is a `ClipDragData` from the target's own top-level window. Decode sizes
 * and the drag image with its count badge complete the drag.
 */
#include "app/views/grid/clip_drag.h"

#include <QDropEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/theme/material_icons.h"
#include "app/views/grid/video_thumbnail.h"
#include "platform/json/json_parse.h"

namespace quovex::app {

namespace {
// Our own payloads are flat; anything nested deeper did not come from us.
constexpr int kMaxPayloadDepth = 8;
// Room beside the digits of a count that widens its badge.
constexpr double BADGE_TEXT_MARGIN = 6;
}  // namespace

ClipDragData::ClipDragData(QWidget* source) : source_(source) {}

const std::optional<QList<MediaItem>>& ClipDragData::mediaItems() const {
    // The parse runs once per payload, and a failed parse is cached too, so repeated drag-move
    // events cost nothing after the first.
    if (!decoded_) {
        decoded_ = true;
        items_ = mediaItemsFromMimeData(this);
    }
    return items_;
}

std::optional<int> ClipDragData::playlistIndex() const {
    // Not cached: the number is parsed on every call.
    return playlistIndexFromMimeData(this);
}

ClipDragData* mediaItemsMimeData(const QList<MediaItem>& items, QWidget* source) {
    json::Json array = json::Json::array();
    for (const MediaItem& item : items) {
        array.push_back(item.toJson());
    }
    // The returned object is new and has no parent; `QDrag::setMimeData` takes ownership of it.
    auto* data = new ClipDragData(source);
    data->setData(QString::fromLatin1(kMediaItemsMimeType),
                  QByteArray::fromStdString(array.dump()));
    return data;
}

std::optional<QList<MediaItem>> mediaItemsFromMimeData(const QMimeData* data) {
    if (!data || !data->hasFormat(QString::fromLatin1(kMediaItemsMimeType))) {
        return std::nullopt;
    }
    const QByteArray bytes = data->data(QString::fromLatin1(kMediaItemsMimeType));
    try {
        // A selection of thousands of clips is one long list: with a depth
        // callback the parser would scan it again as each clip ends.
        platform::requireBoundedJsonDepth(platform::bytesOf(bytes), kMaxPayloadDepth);
        const json::Json array = json::Json::parse(bytes.constBegin(), bytes.constEnd());
        // A well-formed top level that is not an array, such as an object, yields nothing.
        if (!array.is_array()) {
            return std::nullopt;
        }
        QList<MediaItem> items;
        items.reserve(qsizetype(array.size()));
        // Any `std::exception` from the checks, the parse or an entry ends in the catch, so a
        // payload is read whole or not at all.
        for (const json::Json& entry : array) {
            items.append(MediaItem::fromJson(entry));
        }
        return items;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ClipDragData* playlistIndexMimeData(int index, QWidget* source) {
    auto* data = new ClipDragData(source);
    data->setData(QString::fromLatin1(kPlaylistIndexMimeType), QByteArray::number(index));
    return data;
}

std::optional<int> playlistIndexFromMimeData(const QMimeData* data) {
    if (!data || !data->hasFormat(QString::fromLatin1(kPlaylistIndexMimeType))) {
        return std::nullopt;
    }
    bool ok = false;
    // Empty or non-numeric text fails `toInt`, e.g. "abc"; "-1" parses.
    const int index = data->data(QString::fromLatin1(kPlaylistIndexMimeType)).toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

bool isDragFromWindowOf(const QDropEvent* event, const QWidget* target) {
    // Another application's payload arrives as the platform's own data, never as ours.
    const auto* own = event ? qobject_cast<const ClipDragData*>(event->mimeData()) : nullptr;
    if (!own || !target) {
        return false;
    }
    // The drag's own source is preferred; the widget stored when the payload was made stands in
    // when the event has none.
    const QObject* source = event->source() ? event->source() : own->sourceWidget();
    const auto* widget = qobject_cast<const QWidget*>(source);
    // Drags between two windows of this application are refused as well.
    return widget && widget->window() == target->window();
}

const QList<MediaItem>* windowDragMediaItems(const QDropEvent* event, const QWidget* target) {
    if (!isDragFromWindowOf(event, target)) {
        return nullptr;
    }
    const std::optional<QList<MediaItem>>& items =
        static_cast<const ClipDragData*>(event->mimeData())->mediaItems();
    return items ? &*items : nullptr;
}

std::optional<int> windowDragPlaylistIndex(const QDropEvent* event, const QWidget* target) {
    if (!isDragFromWindowOf(event, target)) {
        return std::nullopt;
    }
    return static_cast<const ClipDragData*>(event->mimeData())->playlistIndex();
}

int gridDragDecodeSize(double devicePixelRatio) {
    // The ratio × 100 is clamped, then rounded to a multiple of 64. For example, 1.0 → 100 → 128,
    // 1.5 → 150 → 128, and 2.0 → 200 → 192.
    const double px = std::clamp(std::round(devicePixelRatio * 100), 64.0, 768.0);
    return int(std::clamp(std::round(px / 64) * 64, 64.0, 768.0));
}

int playlistDragDecodeSize(double size, double devicePixelRatio) {
    // Not quantised: a 120-pixel tile at ratio 2 decodes at 240, clamped to 64..768.
    return int(std::clamp(std::round(size * devicePixelRatio), 64.0, 768.0));
}

QPixmap clipDragImage(const MediaItem& item, double edge, int count,
                      const ClipThumbnailState& content, double devicePixelRatio) {
    const double badge = count > 1 ? 22 : 0;
    // The badge hangs half outside the tile, so the image grows by half a badge and the tile box
    // is moved down by that much. For example, edge 100 and count 3 give a 111 × 111 image with
    // the box at (0, 11).
    const QSizeF logical(edge + badge / 2, edge + badge / 2);
    QPixmap pixmap((logical * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, badge / 2, edge, edge);
    painter.fillRect(box, item.isVideo() ? QColor::fromRgba(kVideoBackground) : item.thumbColor());
    // With no image yet, a faint placeholder icon at 36% of the edge is drawn instead.
    if (content.kind == ClipThumbnailState::Kind::image) {
        drawFitted(painter, box, content.image, VideoThumbnail::Fit::cover);
    } else {
        drawMaterialIcon(painter, box,
                         item.isVideo() ? QStringLiteral("videocam") : QStringLiteral("image"),
                         QColor(255, 255, 255, 90), edge * 0.36);
    }
    if (item.isVideo()) {
        const double circle = edge * 0.36;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(box.center(), circle / 2, circle / 2);
        drawMaterialIcon(painter, box, QStringLiteral("play_arrow"), Qt::white, circle * 0.7);
    }
    painter.setPen(QPen(QColor::fromRgba(kAccentColor), 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel pen, inset by 1, keeps the border inside the box.
    painter.drawRect(box.adjusted(1, 1, -1, -1));
    if (count > 1) {
        QFont font;
        font.setPixelSize(11);
        font.setBold(true);
        const QString text = QString::number(count);
        // A circle for a short count; a longer one (a drop of thousands)
        // widens it to the left into a pill that holds every digit.
        const double width = std::min(
            std::max(badge, QFontMetricsF(font).horizontalAdvance(text) + 2 * BADGE_TEXT_MARGIN),
            logical.width());
        // The pill's right end sits at the image's right edge, and it grows leftwards. A short
        // count stays a 22-pixel circle, while a long one is capped at the image's width.
        const QRectF pill(edge + badge / 2 - width, 0, width, badge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kAccentColor));
        painter.drawRoundedRect(pill, badge / 2, badge / 2);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, text);
    }
    return pixmap;
}

}  // namespace quovex::app
