#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

#include "app/theme/quovex_colors.h"
#include "app/views/common/spinner.h"

class QPainter;

namespace quovex::app {

class MediaItem;

// What a tile's thumbnail area shows at this moment.
struct ClipThumbnailState {
    enum class Kind {
        placeholderIcon,  // nothing to show, or loading failed
        spinner,          // an image downloading; `progress` when the total is known
        videoSpinner,     // a video thumbnail being made: a small spinner on dark grey
        empty,            // a local picture being decoded: the background alone
        image,
    };
    Kind kind = Kind::placeholderIcon;
    std::optional<double> progress;
    QImage image;
};

// Where everything of one tile goes, from its item, bounds and options.
struct ClipTileLayout {
    QRectF frame;
    bool small = false;
    bool tiny = false;
    bool darkStyle = true;
    double iconBase = 36;
    double opacity = 1;
    QRectF topBar;
    QRectF thumbnailArea;
    QRectF bottomBar;
    QRectF dateRect;
    QString dateText;
    std::optional<QRectF> revisionBadge;
    QRectF nameRect;
    std::optional<QRectF> kindChip;
    std::optional<QRectF> typeChip;
    std::optional<QRectF> closeBadge;
    double dateFontPx = 10;
    double nameFontPx = 11;
    double chipFontPx = 8;
    double placeholderIconPx = 36;
    double playArrowPx = 28;
};

struct ClipTileOptions {
    bool isSelected = false;
    // Edge in logical pixels; nothing when the surrounding layout sizes the tile.
    std::optional<double> size;
    bool showCloseButton = false;
};

inline constexpr double kMinimumClipEdge = 60;
inline constexpr QRgb kVideoBackground = 0xFF2A2A2A;
inline constexpr QRgb kAccentColor = 0xFF6B4EFF;

// The edge a tile is drawn at: max(size, 60), or the space it is given (at least 60).
double effectiveClipEdge(std::optional<double> size, double available);

// The decode size of a tile's pictures: none without a size, else the device
// pixel edge rounded to a step of 256 within 64..768.
std::optional<int> clipDecodeSize(std::optional<double> size, double devicePixelRatio);

// The colour of a kind chip; the kind is compared in lower case.
QColor kindColor(const QString& kind);

// A thumbnail path that names an image: an http address of anything but a
// video file, or a local path whose lower-cased text ends with an image
// extension.
bool hasImageThumbnail(const std::optional<QString>& thumbnailPath);
// A path of this machine (absolute, a file URL, a drive or a share).
bool isLocalPath(const QString& path);

ClipTileLayout layoutClipTile(const MediaItem& item, const QRectF& bounds,
                              const ClipTileOptions& options, const QuovexColors& colors);

// Paints one tile; the ClipContainer widget and the grid share it.
void paintClipTile(QPainter& painter, const ClipTileLayout& layout, const MediaItem& item,
                   const ClipTileOptions& options, const ClipThumbnailState& thumbnail,
                   const QuovexColors& colors);

}  // namespace quovex::app
