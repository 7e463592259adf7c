#pragma once

#include <QList>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>

#include <optional>

#include "app/models/media_item.h"
#include "app/views/grid/clip_painting.h"

class QDropEvent;
class QWidget;

namespace quovex::app {

// The window's own drag payloads: grid tiles carry a list of media items,
// playlist clips their position in the playlist.
inline constexpr char kMediaItemsMimeType[] = "application/x-quovex-media-items";
inline constexpr char kPlaylistIndexMimeType[] = "application/x-quovex-playlist-index";

// A payload made by this process for a drag that starts at `source`. The
// media item list is decoded at most once per drag, however many targets
// and moves ask for it.
class ClipDragData : public QMimeData {
    Q_OBJECT
  public:
    explicit ClipDragData(QWidget* source);

    QWidget* sourceWidget() const { return source_; }
    const std::optional<QList<MediaItem>>& mediaItems() const;
    std::optional<int> playlistIndex() const;

  private:
    QPointer<QWidget> source_;
    mutable bool decoded_ = false;
    mutable std::optional<QList<MediaItem>> items_;
};

ClipDragData* mediaItemsMimeData(const QList<MediaItem>& items, QWidget* source = nullptr);
// Nothing when the data holds no media item list or it does not decode.
std::optional<QList<MediaItem>> mediaItemsFromMimeData(const QMimeData* data);

ClipDragData* playlistIndexMimeData(int index, QWidget* source = nullptr);
std::optional<int> playlistIndexFromMimeData(const QMimeData* data);

// Whether a drag over `target` started in the same window: a payload of ours
// whose source (the drag's, or the one it was made for) lies in the window of
// `target`. Drags from other applications or windows are refused.
bool isDragFromWindowOf(const QDropEvent* event, const QWidget* target);
// What a drag from the window of `target` carries; none for any other drag.
const QList<MediaItem>* windowDragMediaItems(const QDropEvent* event, const QWidget* target);
std::optional<int> windowDragPlaylistIndex(const QDropEvent* event, const QWidget* target);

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
