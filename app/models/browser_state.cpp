/*
 * Gives BrowserContext its names and builds BrowserState values. initial takes the start mode from
 * the settings flag, and copyWith copies the current fields and replaces those that Changes sets.
 */
#include "app/models/browser_state.h"

namespace quovex::app {

namespace {

template <class T>
void take(T& field, std::optional<T>& change) {
    if (change) {
        field = std::move(*change);
    }
}

}  // namespace

QString browserContextName(BrowserContext context) {
    switch (context) {
        case BrowserContext::grid:
            return QStringLiteral("grid");
        case BrowserContext::playlist:
            return QStringLiteral("playlist");
    }
    // Reached only for a value outside the two named members, such as one made by a cast; it reads
    // as grid.
    return QStringLiteral("grid");
}

QString browserContextText(BrowserContext context) {
    return QStringLiteral("BrowserContext.") + browserContextName(context);
}

BrowserState BrowserState::initial(bool defaultToListView) {
    // Every other field keeps its default from Fields; defaultToListView true gives isGridView
    // false.
    return BrowserState(Fields{.isGridView = !defaultToListView});
}

BrowserState BrowserState::copyWith(Changes c) const {
    Fields next = f_;
    take(next.activeContext, c.activeContext);
    take(next.detailPanelWidth, c.detailPanelWidth);
    take(next.gridZoom, c.gridZoom);
    take(next.isGridView, c.isGridView);
    take(next.isPlaylistCollapsed, c.isPlaylistCollapsed);
    take(next.mediaItems, c.mediaItems);
    take(next.playlistCollapsedBeforeListView, c.playlistCollapsedBeforeListView);
    take(next.playlistHeight, c.playlistHeight);
    take(next.playlistItems, c.playlistItems);
    take(next.playlistZoom, c.playlistZoom);
    take(next.playlists, c.playlists);
    take(next.selectedItemIds, c.selectedItemIds);
    take(next.showPlaylistArea, c.showPlaylistArea);
    // selectedItem is replaced first and the clear flag applied after, so when both are set the
    // item ends up empty.
    if (c.selectedItem) {
        next.selectedItem = std::move(c.selectedItem);
    }
    if (c.clearSelectedItem) {
        next.selectedItem.reset();
    }
    // selectedPlaylist can be replaced through Changes but never emptied.
    if (c.selectedPlaylist) {
        next.selectedPlaylist = std::move(c.selectedPlaylist);
    }
    return BrowserState(std::move(next));
}

}  // namespace quovex::app
