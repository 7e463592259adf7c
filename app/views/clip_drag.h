#pragma once

#include <QList>
#include <QPixmap>

#include <optional>

#include "app/models/media_item.h"
#include "app/views/clip_painting.h"

class QMimeData;

namespace quovex::app {

// The window's own drag payloads: grid tiles carry a list of media items,
// playlist clips their position in the playlist.
inline constexpr char kMediaItemsMimeType[] = "application/x-quovex-media-items";
inline constexpr char kPlaylistIndexMimeType[] = "application/x-quovex-playlist-index";

QMimeData* mediaItemsMimeData(const QList<MediaItem>& items);
// Nothing when the data holds no media item list or it does not decode.
std::optional<QList<MediaItem>> mediaItemsFromMimeData(const QMimeData* data);

QMimeData* playlistIndexMimeData(int index);
std::optional<int> playlistIndexFromMimeData(const QMimeData* data);

// Decode size of the grid's 100 px drag image: the device pixels rounded to a
// step of 64 within 64..768.
int gridDragDecodeSize(double devicePixelRatio);
// Decode size of a playlist clip's drag image: its device pixels within 64..768.
int playlistDragDecodeSize(double size, double devicePixelRatio);

// The picture under the pointer while a clip is dragged: an edge × edge box
// with an accent border, the clip's picture, a play arrow over videos and,
// when count > 1, a count badge at the top right.
QPixmap clipDragImage(const MediaItem& item, double edge, int count,
                      const ClipThumbnailState& content, double devicePixelRatio);

}  // namespace quovex::app
