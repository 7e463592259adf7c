/*
 * Lays out and paints the grid's clip tiles. layoutClipTile turns an item, its bounds and the
 * options into a ClipTileLayout of rectangles and font sizes. It measures text with the same
 * scaled fonts that painting uses later. paintClipTile then draws from that layout and a
 * ClipThumbnailState alone, so one layout can be painted as often as needed. Deprecated items get
 * opacity 0.25, which paintClipTile applies by painting into an offscreen layer first. The
 * decode-size and path helpers decide which pictures the thumbnail loaders ask for.
 */
#include "app/views/grid/clip_painting.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

#include "app/models/media_item.h"
#include "app/theme/material_icons.h"
#include "app/theme/text_scale.h"
#include "app/views/grid/clip_container.h"
#include "app/views/grid/video_thumbnail.h"

namespace quovex::app {

namespace {

// Compared by exact ARGB value with the palette background; any other background gets the light
// bar colours.
constexpr QRgb kDarkPaletteBackground = 0xFF1A1A1A;
constexpr double kChipGap = 3;
constexpr double kCloseBadgeEdge = 14;

// Padding and font sizes in logical pixels for one of the three tile sizes.
struct Metrics {
    double padX;
    double padY;
    double dateFont;
    double nameFont;
    double chipFont;
};

// tiny is tested first because every tiny tile is also small. An edge of 70 gives the tiny row, 90
// the small one, and 100 or more the full one.
Metrics metricsFor(bool small, bool tiny) {
    if (tiny) {
        return {3, 2, 7, 8, 6};
    }
    if (small) {
        return {4, 2, 8, 9, 7};
    }
    return {6, 4, 10, 11, 8};
}

// Layout and paint both build fonts here, so measured widths match the drawn text; only the chips
// are bold.
QFont textFont(double logicalPx, bool bold = false) {
    return scaledFont(logicalPx, bold ? QFont::Bold : QFont::Normal);
}

double clampTo(double value, double low, double high) {
    return std::clamp(value, low, high);
}

QString upper(const QString& text) {
    return text.toUpper();
}

}  // namespace

// A given size wins over the available space, and either is raised to the 60 px minimum. Size 40
// gives 60; no size with 150 available gives 150.
double effectiveClipEdge(std::optional<double> size, double available) {
    return std::max(size.value_or(available), kMinimumClipEdge);
}

// Only the size counts; the available space is passed as 0. Size 100 at ratio 2 is 200 px, which
// rounds to one step of 256. Size 60 at ratio 1 is 60 px: it is clamped to 64, rounds to 0 steps
// and is clamped back up to 64. Size 500 at ratio 2 is 1000, which stays at 768.
std::optional<int> clipDecodeSize(std::optional<double> size, double devicePixelRatio) {
    if (!size) {
        return std::nullopt;
    }
    const double px = std::round(effectiveClipEdge(size, 0) * devicePixelRatio);
    if (px <= 0) {
        return std::nullopt;
    }
    const double stepped = std::round(std::clamp(px, 64.0, 768.0) / 256.0) * 256.0;
    return int(std::clamp(stepped, 64.0, 768.0));
}

// Kinds missing from the table fall back to the accent colour.
QColor kindColor(const QString& kind) {
    static const QHash<QString, QRgb> colours = {
        {QStringLiteral("model"), 0xFF5C6BC0},    {QStringLiteral("texture"), 0xFF26A69A},
        {QStringLiteral("workflow"), 0xFFFF7043}, {QStringLiteral("image"), 0xFF66BB6A},
        {QStringLiteral("video"), 0xFFAB47BC},    {QStringLiteral("animation"), 0xFFFFCA28},
        {QStringLiteral("material"), 0xFF42A5F5},
    };
    return QColor::fromRgba(colours.value(kind.toLower(), kAccentColor));
}

bool isLocalPath(const QString& path) {
    // The drive pattern is a letter, a colon and either slash, as in C:/. The other tests are a
    // leading slash, a file URL, and a share path starting with two backslashes.
    static const QRegularExpression drive(QStringLiteral("^[a-zA-Z]:[\\\\/]"));
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("file://")) ||
           path.startsWith(QLatin1String("\\\\")) || drive.match(path).hasMatch();
}

bool hasImageThumbnail(const std::optional<QString>& thumbnailPath) {
    if (!thumbnailPath) {
        return false;
    }
    // The prefix test also accepts https.
    if (thumbnailPath->startsWith(QLatin1String("http"))) {
        // A video's path is its location: over http that is the video itself,
        // which the image loader cannot decode.
        return !isVideoFileType(mediaFileType(*thumbnailPath));
    }
    if (!isLocalPath(*thumbnailPath)) {
        return false;
    }
    // For local paths only the lower-cased extension decides. The file is not opened, so an image
    // extension counts whether or not the file exists.
    const QString lower = thumbnailPath->toLower();
    for (const char* extension : {".png", ".jpg", ".jpeg", ".webp", ".gif"}) {
        if (lower.endsWith(QLatin1String(extension))) {
            return true;
        }
    }
    return false;
}

// In fixed-size mode (options.size set) the tile is a square of the effective edge, and the small
// and tiny flags can turn on. Otherwise the tile fills the bounds, each side at least 60, and
// always uses full metrics.
ClipTileLayout layoutClipTile(const MediaItem& item, const QRectF& bounds,
                              const ClipTileOptions& options, const QuovexColors& colors) {
    ClipTileLayout l;
    const double edge = options.size ? effectiveClipEdge(options.size, 0)
                                     : std::max(bounds.width(), kMinimumClipEdge);
    const double height = options.size ? edge : std::max(bounds.height(), kMinimumClipEdge);
    l.frame = QRectF(bounds.topLeft(), QSizeF(edge, height));
    l.small = options.size && edge < 100;
    l.tiny = options.size && edge < 80;
    l.darkStyle = colors.background.rgba() == kDarkPaletteBackground;
    // The icon base follows the edge only in fixed-size mode. A 100 px tile gives 25, so the
    // placeholder icon and the play arrow are both 25. A 60 px tile gives 15, raised to 20 for the
    // placeholder and 16 for the arrow.
    l.iconBase = options.size ? 0.25 * edge : 36;
    l.opacity = item.deprecated() ? 0.25 : 1;
    l.placeholderIconPx = clampTo(l.iconBase, 20, 36);
    l.playArrowPx = clampTo(l.iconBase, 16, 28);

    const Metrics m = metricsFor(l.small, l.tiny);
    l.dateFontPx = m.dateFont;
    l.nameFontPx = m.nameFont;
    l.chipFontPx = m.chipFont;

    const QFontMetricsF dateMetrics(textFont(l.dateFontPx));
    const QFontMetricsF nameMetrics(textFont(l.nameFontPx));
    const QFontMetricsF chipMetrics(textFont(l.chipFontPx, true));
    const QRectF f = l.frame;

    // Each bar is one text line high plus vertical padding at both ends. The thumbnail area gets
    // what is left between them, and it is held at zero when a short tile makes the bars overlap.
    const double topHeight = dateMetrics.height() + 2 * m.padY;
    l.topBar = QRectF(f.left(), f.top(), f.width(), topHeight);
    const double bottomHeight = nameMetrics.height() + 2 * m.padY;
    l.bottomBar = QRectF(f.left(), f.bottom() - bottomHeight, f.width(), bottomHeight);
    l.thumbnailArea = QRectF(f.left(), l.topBar.bottom(), f.width(),
                             std::max(0.0, l.bottomBar.top() - l.topBar.bottom()));

    // The close badge sits over the top bar's right end; the revision badge keeps clear of it.
    const double closeRoom = options.showCloseButton ? kCloseBadgeEdge + 2 : 0;
    const QRectF topInner = l.topBar.adjusted(m.padX, m.padY, -m.padX - closeRoom, -m.padY);
    double dateRight = topInner.right();
    if (!item.revision().isEmpty()) {
        // The badge is capped at half the inner top width. A long revision is then elided instead
        // of squeezing the date out.
        const double badgeWidth = std::min(
            chipMetrics.horizontalAdvance(item.revision()) + 2 * kChipGap, topInner.width() / 2);
        l.revisionBadge =
            QRectF(topInner.right() - badgeWidth, topInner.top(), badgeWidth, topInner.height());
        dateRight = l.revisionBadge->left() - kChipGap;
    }
    // The date rectangle is held at zero width rather than going negative when the badge fills the
    // bar.
    l.dateRect = QRectF(topInner.left(), topInner.top(), std::max(0.0, dateRight - topInner.left()),
                        topInner.height());

    const QRectF bottomInner = l.bottomBar.adjusted(m.padX, m.padY, -m.padX, -m.padY);
    double nameRight = bottomInner.right();
    // Tiny tiles get no chips: the name has the whole bottom bar, and kindChip and typeChip stay
    // unset, which the painter checks.
    if (!l.tiny) {
        // Chips take their natural width while the name keeps at least 40 %.
        const double kindWidth = chipMetrics.horizontalAdvance(upper(item.kind())) + 2 * kChipGap;
        const double typeWidth = chipMetrics.horizontalAdvance(upper(item.type())) + 2 * kChipGap;
        const double room = std::max(0.0, bottomInner.width() * 0.6 - 2 * kChipGap);
        double k = kindWidth;
        double t = typeWidth;
        // The chips share 60 % of the inner width less two gaps. For an inner width of 100 the
        // room is 54. Kind 40 and type 20 overflow it, so kind first takes at most 27, type keeps
        // its 20, and kind then grows back to 34. Kind 40 and type 30 both end at 27.
        if (k + t > room) {
            k = std::min(kindWidth, room / 2);
            t = std::min(typeWidth, room - k);
            k = std::min(kindWidth, room - t);
        }
        const double chipHeight = std::min(bottomInner.height(), chipMetrics.height() + 2);
        const double chipTop = bottomInner.center().y() - chipHeight / 2;
        // Chips are placed from the right edge leftwards, type rightmost, and the name ends one
        // gap before the kind chip.
        l.typeChip = QRectF(bottomInner.right() - t, chipTop, t, chipHeight);
        l.kindChip = QRectF(l.typeChip->left() - kChipGap - k, chipTop, k, chipHeight);
        nameRight = l.kindChip->left() - kChipGap;
    }
    l.nameRect = QRectF(bottomInner.left(), bottomInner.top(),
                        std::max(0.0, nameRight - bottomInner.left()), bottomInner.height());

    if (options.showCloseButton) {
        // The badge sits 2 px inside the frame's top-right corner, inside the room the top bar
        // kept free for it.
        l.closeBadge =
            QRectF(f.right() - kCloseBadgeEdge - 2, f.top() + 2, kCloseBadgeEdge, kCloseBadgeEdge);
    }
    return l;
}

namespace {

// Paints every layer at full opacity, in order: background, thumbnail area, video overlay, top
// bar, bottom bar, selection border and close badge. The outer save and restore leave the caller's
// painter state unchanged.
void paintOpaqueTile(QPainter& painter, const ClipTileLayout& l, const MediaItem& item,
                     const ClipTileOptions& options, const ClipThumbnailState& thumbnail,
                     const QuovexColors& colors) {
    painter.save();
    painter.fillRect(l.frame, colors.tileBackground);

    const QColor barColour = l.darkStyle ? QColor(0, 0, 0, 140) : QColor(255, 255, 255, 170);
    const QColor barText = l.darkStyle ? QColor(255, 255, 255, 230) : QColor(0x1A, 0x1A, 0x1E);
    const QColor faint = l.darkStyle ? QColor(255, 255, 255, 80) : QColor(0, 0, 0, 80);

    // Thumbnail area.
    const bool videoWithoutPicture = item.isVideo() && !hasImageThumbnail(item.thumbnailPath());
    painter.fillRect(l.thumbnailArea,
                     videoWithoutPicture ? QColor::fromRgba(kVideoBackground) : item.thumbColor());
    const QPointF centre = l.thumbnailArea.center();
    switch (thumbnail.kind) {
        case ClipThumbnailState::Kind::image:
            drawFitted(painter, l.thumbnailArea, thumbnail.image, VideoThumbnail::Fit::cover);
            break;
        case ClipThumbnailState::Kind::spinner:
            paintSpinner(painter, centre, clampTo(l.iconBase * 0.7, 12, 24), thumbnail.progress,
                         faint);
            break;
        case ClipThumbnailState::Kind::videoSpinner:
            painter.fillRect(l.thumbnailArea, QColor::fromRgba(kVideoBackground));
            paintSpinner(painter, centre, clampTo(l.iconBase * 0.4, 10, 16), std::nullopt,
                         QColor(255, 255, 255, 110));
            break;
        case ClipThumbnailState::Kind::empty:
            break;
        case ClipThumbnailState::Kind::placeholderIcon:
            drawMaterialIcon(
                painter, l.thumbnailArea,
                item.isVideo() ? QStringLiteral("play_circle_outline") : QStringLiteral("image"),
                faint, l.placeholderIconPx);
            break;
    }
    // The play overlay is drawn over every video tile, whatever the thumbnail state, centred in
    // the thumbnail area.
    if (item.isVideo()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const double circle = l.playArrowPx * 1.5;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 110));
        painter.drawEllipse(centre, circle / 2, circle / 2);
        painter.restore();
        drawMaterialIcon(painter,
                         QRectF(centre - QPointF(circle / 2, circle / 2), QSizeF(circle, circle)),
                         QStringLiteral("play_arrow"), Qt::white, l.playArrowPx);
    }

    // Top bar.
    painter.fillRect(l.topBar, barColour);
    QFont dateFont = textFont(l.dateFontPx);
    painter.setFont(dateFont);
    painter.setPen(barText);
    // The date is formatted by ClipContainer, so the widget and the grid show the same text.
    const QString date = ClipContainer::formatDate(item.date());
    painter.drawText(l.dateRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(dateFont).elidedText(date, Qt::ElideRight, l.dateRect.width()));
    QFont chipFont = textFont(l.chipFontPx, true);
    if (l.revisionBadge) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kAccentColor));
        painter.drawRoundedRect(*l.revisionBadge, 3, 3);
        painter.setPen(Qt::white);
        painter.setFont(chipFont);
        painter.drawText(*l.revisionBadge, Qt::AlignCenter,
                         QFontMetricsF(chipFont).elidedText(item.revision(), Qt::ElideRight,
                                                            l.revisionBadge->width() - 2));
        painter.restore();
    }

    // Bottom bar.
    painter.fillRect(l.bottomBar, barColour);
    QFont nameFont = textFont(l.nameFontPx);
    // Deprecated names are struck out and drawn in red.
    nameFont.setStrikeOut(item.deprecated());
    painter.setFont(nameFont);
    painter.setPen(item.deprecated() ? QColor(0xFF, 0x52, 0x52) : barText);
    painter.drawText(
        l.nameRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(nameFont).elidedText(item.name(), Qt::ElideRight, l.nameRect.width()));
    if (l.kindChip && l.typeChip) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(chipFont);
        const QFontMetricsF chipMetrics(chipFont);
        const auto chip = [&](const QRectF& box, const QString& text, const QColor& fill,
                              const QColor& ink) {
            // A chip squeezed to zero width is skipped, so no empty rounded box is drawn.
            if (box.width() <= 0) {
                return;
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, 3, 3);
            painter.setPen(ink);
            painter.drawText(box, Qt::AlignCenter,
                             chipMetrics.elidedText(text, Qt::ElideRight, box.width() - 2));
        };
        chip(*l.kindChip, upper(item.kind()), kindColor(item.kind()), Qt::white);
        chip(*l.typeChip, upper(item.type()),
             l.darkStyle ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), barText);
        painter.restore();
    }

    if (options.isSelected) {
        painter.save();
        painter.setPen(QPen(QColor::fromRgba(kAccentColor), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen is inset by 1, so its full width stays inside the frame.
        painter.drawRect(l.frame.adjusted(1, 1, -1, -1));
        painter.restore();
    }

    if (l.closeBadge) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 200));
        painter.drawEllipse(*l.closeBadge);
        painter.restore();
        drawMaterialIcon(painter, *l.closeBadge, QStringLiteral("close"), Qt::white, 10);
    }
    painter.restore();
}

}  // namespace

// Opaque tiles are painted directly. A faded tile is painted into an image of the frame's size in
// device pixels, then drawn once at the reduced opacity. Painting each layer at 0.25 would let the
// thumbnail show through the bars.
void paintClipTile(QPainter& painter, const ClipTileLayout& l, const MediaItem& item,
                   const ClipTileOptions& options, const ClipThumbnailState& thumbnail,
                   const QuovexColors& colors) {
    if (l.opacity >= 1) {
        paintOpaqueTile(painter, l, item, options, thumbnail, colors);
        return;
    }
    // The whole tile fades as one picture, so its layers do not add up.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QImage layer((l.frame.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        // The layout is copied and every rectangle is moved by minus the frame's top-left, so the
        // tile paints at the layer's origin. A frame at (200, 40) becomes (0, 0), and the bars and
        // chips move by the same offset. Optional rectangles are moved only when set.
        ClipTileLayout local = l;
        const QPointF shift = -l.frame.topLeft();
        for (QRectF* box : {&local.frame, &local.topBar, &local.thumbnailArea, &local.bottomBar,
                            &local.dateRect, &local.nameRect}) {
            box->translate(shift);
        }
        for (std::optional<QRectF>* box :
             {&local.revisionBadge, &local.kindChip, &local.typeChip, &local.closeBadge}) {
            if (*box) {
                (*box)->translate(shift);
            }
        }
        paintOpaqueTile(inner, local, item, options, thumbnail, colors);
    }
    painter.save();
    // The fade multiplies with any opacity the caller already set. A dragged tile at 0.4 that is
    // also deprecated draws at 0.1.
    painter.setOpacity(painter.opacity() * l.opacity);
    painter.drawImage(l.frame.topLeft(), layer);
    painter.restore();
}

}  // namespace quovex::app
