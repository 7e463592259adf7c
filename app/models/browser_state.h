#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

#include "app/models/media_item.h"
#include "app/models/playlist.h"

namespace quovex::app {

// The area of the window that has the keyboard focus.
enum class BrowserContext { grid, playlist };

inline constexpr std::array<BrowserContext, 2> browserContextValues{BrowserContext::grid,
                                                                    BrowserContext::playlist};

// "grid" or "playlist".
QString browserContextName(BrowserContext context);
// "BrowserContext." followed by the name.
QString browserContextText(BrowserContext context);

// The window's own state that several views share: view mode, zoom levels,
// pane sizes, the tile selection, the focused area and the playlists.
class BrowserState {
  public:
    struct Fields {
        bool isPlaylistCollapsed = false;
        bool isGridView = true;
        double gridZoom = 0.5;
        double playlistZoom = 0.5;
        double detailPanelWidth = 500;
        double playlistHeight = 140;
        std::optional<MediaItem> selectedItem;
        QSet<QString> selectedItemIds;
        std::optional<Playlist> selectedPlaylist;
        QList<Playlist> playlists;
        // The working list of the selected playlist's items.
        QList<MediaItem> playlistItems;
        // Stays empty; shown as the item count while nobody is signed in.
        QList<MediaItem> mediaItems;
        bool playlistCollapsedBeforeListView = false;
        bool showPlaylistArea = true;
        BrowserContext activeContext = BrowserContext::grid;
    };

    // What copyWith changes; an absent value keeps the field, and
    // clearSelectedItem empties the selected item.
    struct Changes {
        std::optional<BrowserContext> activeContext;
        std::optional<double> detailPanelWidth;
        std::optional<double> gridZoom;
        std::optional<bool> isGridView;
        std::optional<bool> isPlaylistCollapsed;
        std::optional<QList<MediaItem>> mediaItems;
        std::optional<bool> playlistCollapsedBeforeListView;
        std::optional<double> playlistHeight;
        std::optional<QList<MediaItem>> playlistItems;
        std::optional<double> playlistZoom;
        std::optional<QList<Playlist>> playlists;
        std::optional<MediaItem> selectedItem;
        std::optional<QSet<QString>> selectedItemIds;
        std::optional<Playlist> selectedPlaylist;
        std::optional<bool> showPlaylistArea;
        bool clearSelectedItem = false;
    };

    explicit BrowserState(Fields fields) : f_(std::move(fields)) {}

    // The state at start: grid mode unless the settings ask for the list.
    static BrowserState initial(bool defaultToListView);

    bool isPlaylistCollapsed() const { return f_.isPlaylistCollapsed; }
    bool isGridView() const { return f_.isGridView; }
    double gridZoom() const { return f_.gridZoom; }
    double playlistZoom() const { return f_.playlistZoom; }
    double detailPanelWidth() const { return f_.detailPanelWidth; }
    double playlistHeight() const { return f_.playlistHeight; }
    const std::optional<MediaItem>& selectedItem() const { return f_.selectedItem; }
    const QSet<QString>& selectedItemIds() const { return f_.selectedItemIds; }
    const std::optional<Playlist>& selectedPlaylist() const { return f_.selectedPlaylist; }
    const QList<Playlist>& playlists() const { return f_.playlists; }
    const QList<MediaItem>& playlistItems() const { return f_.playlistItems; }
    const QList<MediaItem>& mediaItems() const { return f_.mediaItems; }
    bool playlistCollapsedBeforeListView() const { return f_.playlistCollapsedBeforeListView; }
    bool showPlaylistArea() const { return f_.showPlaylistArea; }
    BrowserContext activeContext() const { return f_.activeContext; }

    const Fields& fields() const { return f_; }

    BrowserState copyWith(Changes changes) const;

  private:
    Fields f_;
};

}  // namespace quovex::app
