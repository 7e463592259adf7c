/*
 * Holds the browser's view state and its playlists, keeping the working list (playlistItems) and
 * the selected playlist's saved copy in step and writing each change to the playlists file.
 * Construction starts _initialize, whose shared future initialized_ lets later edits and flush
 * wait for the first read. Each write is started through track, which keeps only the newest one in
 * lastWrite_. Coroutines copy the alive_ flag before suspending and stop when the destructor has
 * cleared it, because they can resume after the notifier is gone.
 */
#include "app/providers/browser_provider.h"

#include <algorithm>
#include <cmath>

#include "app/services/playlist_service.h"

namespace quovex::app {

namespace {

bool holdsId(const QList<MediaItem>& items, const QString& id) {
    return std::any_of(items.cbegin(), items.cend(),
                       [&id](const MediaItem& item) { return item.id() == id; });
}

}  // namespace

BrowserNotifier::BrowserNotifier(bool defaultToListView,
                                 std::function<void(std::optional<QString>)> onLoadError)
    : StateNotifier(BrowserState::initial(defaultToListView)),
      onLoadError_(std::move(onLoadError)),
      initialized_(platform::SharedFuture<void>::fromTask(_initialize())) {}

// Suspended coroutines keep their own copy of this flag, so they see it cleared after the object
// is gone.
BrowserNotifier::~BrowserNotifier() {
    *alive_ = false;
}

QCoro::Task<void> BrowserNotifier::_initialize() {
    const std::shared_ptr<bool> alive = alive_;
    const PlaylistService::Read read = co_await PlaylistService::readPlaylists();
    // *alive is checked first, because once it is false, calling mounted() would touch a destroyed
    // object.
    if (!*alive || !mounted()) {
        co_return;
    }
    // The working list starts empty, so all it holds now was added before
    // the file was read: it goes behind what the file brings, and is saved.
    const QList<MediaItem> early = state().playlistItems();
    // The item listing and the working list are reset, and the playlists come from the file.
    BrowserState::Changes changes{.mediaItems = QList<MediaItem>(),
                                  .playlistItems = QList<MediaItem>(),
                                  .playlists = read.playlists};
    if (!read.playlists.isEmpty()) {
        changes.selectedPlaylist = read.playlists.first();
        changes.playlistItems = read.playlists.first().items();
    }
    setState(state().copyWith(std::move(changes)));
    if (!early.isEmpty()) {
        // The early items are appended after the first playlist's items, skipping ids already
        // there. They are written only if a playlist was selected.
        addMultipleToPlaylist(early);
    }
    if (read.error && onLoadError_) {
        onLoadError_(read.error);
    }
}

QCoro::Task<void> BrowserNotifier::reloadPlaylists() {
    const std::shared_ptr<bool> alive = alive_;
    co_await initialized_;
    // After the writes started so far, so that the file holds what they wrote.
    co_await flush();
    if (!*alive || !mounted()) {
        co_return;
    }
    const PlaylistService::Read read = co_await PlaylistService::readPlaylists();
    if (!*alive || !mounted()) {
        co_return;
    }
    // A failed reload leaves the current playlists and selection as they are and only reports the
    // error.
    if (read.error) {
        if (onLoadError_) {
            onLoadError_(read.error);
        }
        co_return;
    }
    BrowserState::Changes changes{.playlists = read.playlists};
    const std::optional<Playlist>& selected = state().selectedPlaylist();
    const auto kept =
        selected ? std::find_if(read.playlists.cbegin(), read.playlists.cend(),
                                [&selected](const Playlist& p) { return p.id() == selected->id(); })
                 : read.playlists.cend();
    // When the selected playlist is still in the file, it takes the file's copy and the working
    // list is kept. Otherwise the first playlist and its items replace them.
    if (kept != read.playlists.cend()) {
        changes.selectedPlaylist = *kept;
    } else if (!read.playlists.isEmpty()) {
        changes.selectedPlaylist = read.playlists.first();
        changes.playlistItems = read.playlists.first().items();
    }
    setState(state().copyWith(std::move(changes)));
    if (onLoadError_) {
        // A successful read clears any earlier load error.
        onLoadError_(std::nullopt);
    }
}

void BrowserNotifier::selectItem(const MediaItem& item) {
    setState(state().copyWith({.selectedItem = item, .selectedItemIds = QSet<QString>{item.id()}}));
}

void BrowserNotifier::clearSelection() {
    setState(state().copyWith({.selectedItemIds = QSet<QString>(), .clearSelectedItem = true}));
}

void BrowserNotifier::clearSelectionIfAny() {
    if (state().selectedItem() || !state().selectedItemIds().isEmpty()) {
        clearSelection();
    }
}

void BrowserNotifier::toggleItemSelection(const MediaItem& item) {
    QSet<QString> ids = state().selectedItemIds();
    // QSet::remove reports whether the id was present: for ids {a,b}, toggling b gives {a} and
    // toggling c gives {a,b,c}.
    if (!ids.remove(item.id())) {
        ids.insert(item.id());
    }
    setState(state().copyWith({.selectedItem = item, .selectedItemIds = std::move(ids)}));
}

void BrowserNotifier::selectAllItems(QSet<QString> ids, const MediaItem& current) {
    setState(state().copyWith({.selectedItem = current, .selectedItemIds = std::move(ids)}));
}

void BrowserNotifier::setActiveContext(BrowserContext context) {
    setState(state().copyWith({.activeContext = context}));
}

void BrowserNotifier::takeLoadedDefaultView(bool defaultToListView) {
    if (!viewSwitched_ && mounted()) {
        setGridView(!defaultToListView);
        // setGridView marks the view as switched; resetting the flag keeps this loaded default
        // from counting as a switch.
        viewSwitched_ = false;
    }
}

void BrowserNotifier::setGridView(bool grid) {
    // The flag is set even when the mode does not change, so any call blocks a later loaded
    // default.
    viewSwitched_ = true;
    if (grid == state().isGridView()) {
        return;
    }
    if (grid) {
        setState(state().copyWith({.isGridView = true,
                                   .isPlaylistCollapsed = state().playlistCollapsedBeforeListView(),
                                   .showPlaylistArea = true}));
    } else {
        setState(state().copyWith({.isGridView = false,
                                   .isPlaylistCollapsed = true,
                                   .playlistCollapsedBeforeListView = state().isPlaylistCollapsed(),
                                   .showPlaylistArea = false}));
    }
}

void BrowserNotifier::toggleShowPlaylistArea() {
    setState(state().copyWith({.showPlaylistArea = !state().showPlaylistArea()}));
}

void BrowserNotifier::togglePlaylistCollapsed() {
    setState(state().copyWith({.isPlaylistCollapsed = !state().isPlaylistCollapsed()}));
}

void BrowserNotifier::setGridZoom(double zoom) {
    setState(state().copyWith({.gridZoom = std::clamp(zoom, 0.0, 1.0)}));
}

void BrowserNotifier::setPlaylistZoom(double zoom) {
    setState(state().copyWith({.playlistZoom = std::clamp(zoom, 0.0, 1.0)}));
}

void BrowserNotifier::setDetailPanelWidth(double width) {
    setState(state().copyWith({.detailPanelWidth = std::clamp(width, 280.0, 500.0)}));
}

void BrowserNotifier::setPlaylistHeight(double height) {
    // std::round rounds halves away from zero.
    const double snapped = std::round(std::clamp(height, 100.0, 400.0) / 4) * 4;
    // An unchanged height publishes no state.
    if (snapped != state().playlistHeight()) {
        setState(state().copyWith({.playlistHeight = snapped}));
    }
}

void BrowserNotifier::addToPlaylist(const MediaItem& item) {
    if (holdsId(state().playlistItems(), item.id())) {
        return;
    }
    QList<MediaItem> items = state().playlistItems();
    items.append(item);
    changePlaylistItems(std::move(items));
}

void BrowserNotifier::addMultipleToPlaylist(const QList<MediaItem>& added) {
    QList<MediaItem> items = state().playlistItems();
    const qsizetype before = items.size();
    // One pass with a set: a drop of thousands of tiles on thousands of clips stays quick.
    QSet<QString> ids;
    ids.reserve(items.size() + added.size());
    for (const MediaItem& item : items) {
        ids.insert(item.id());
    }
    // Ids added earlier in this same call are in the set too, so duplicates inside the drop are
    // skipped: [a] plus [a,b,b] gives [a,b].
    for (const MediaItem& item : added) {
        if (!ids.contains(item.id())) {
            ids.insert(item.id());
            items.append(item);
        }
    }
    // When nothing new was added, no state is published and nothing is written.
    if (items.size() != before) {
        changePlaylistItems(std::move(items));
    }
}

void BrowserNotifier::removeFromPlaylist(int index) {
    QList<MediaItem> items = state().playlistItems();
    if (index < 0 || index >= items.size()) {
        return;
    }
    items.removeAt(index);
    changePlaylistItems(std::move(items));
}

void BrowserNotifier::reorderPlaylist(int oldIndex, int newIndex) {
    QList<MediaItem> items = state().playlistItems();
    if (oldIndex < 0 || oldIndex >= items.size()) {
        return;
    }
    MediaItem moved = items.takeAt(oldIndex);
    // newIndex counts positions before the item was taken out, so a forward move shifts it down by
    // one: in [a,b,c,d], moving 0 to 3 takes a and inserts it at 2, giving [b,c,a,d].
    const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    // The clamp keeps a negative or past-the-end newIndex at the nearest end.
    items.insert(std::clamp<qsizetype>(target, 0, items.size()), std::move(moved));
    changePlaylistItems(std::move(items));
}

void BrowserNotifier::changePlaylistItems(QList<MediaItem> items) {
    // The working list and the saved copy change in one state, then the file is written once.
    BrowserState::Changes changes{.playlistItems = items};
    std::optional<QList<Playlist>> written;
    // Without a selected playlist, only the working list changes and nothing is written.
    if (const std::optional<Playlist>& selected = state().selectedPlaylist()) {
        const Playlist saved = selected->copyWith({.itemCount = int(items.size()), .items = items});
        QList<Playlist> playlists = state().playlists();
        std::replace_if(
            playlists.begin(), playlists.end(),
            [&saved](const Playlist& p) { return p.id() == saved.id(); }, saved);
        changes.playlists = playlists;
        changes.selectedPlaylist = saved;
        written = std::move(playlists);
    }
    setState(state().copyWith(std::move(changes)));
    if (written) {
        track(_save(std::move(*written)));
    }
}

// Stores the working list into the selected playlist and writes the file. selectPlaylist calls it
// so the outgoing list is kept before the new one replaces it.
void BrowserNotifier::_saveCurrentPlaylist() {
    const std::optional<Playlist>& selected = state().selectedPlaylist();
    if (!selected) {
        return;
    }
    const QList<MediaItem>& items = state().playlistItems();
    const Playlist saved = selected->copyWith({.itemCount = int(items.size()), .items = items});
    QList<Playlist> playlists = state().playlists();
    std::replace_if(
        playlists.begin(), playlists.end(),
        [&saved](const Playlist& p) { return p.id() == saved.id(); }, saved);
    setState(state().copyWith({.playlists = playlists, .selectedPlaylist = saved}));
    track(_save(std::move(playlists)));
}

void BrowserNotifier::selectPlaylist(const Playlist& playlist) {
    const std::optional<Playlist>& selected = state().selectedPlaylist();
    // Reselecting the current playlist does nothing, so the working list is not replaced by the
    // playlist's stored items.
    if (selected && selected->id() == playlist.id()) {
        return;
    }
    _saveCurrentPlaylist();
    setState(state().copyWith({.playlistItems = playlist.items(), .selectedPlaylist = playlist}));
}

QCoro::Task<Playlist> BrowserNotifier::createPlaylist(QString name, QColor color) {
    // A list written before the file was read would replace the playlists in it.
    const bool live = co_await readBeforeEditing();
    Playlist created = PlaylistService::createNewPlaylist(name, color);
    // If the notifier went away or was unmounted while waiting, the new playlist is returned but
    // neither stored nor written.
    if (!live) {
        co_return created;
    }
    QList<Playlist> playlists = state().playlists();
    playlists.append(created);
    setState(state().copyWith({.playlists = playlists}));
    track(_save(std::move(playlists)));
    // No suspension lies between track and this await, so it waits for this playlist's own write.
    co_await lastWrite_;
    co_return created;
}

QCoro::Task<void> BrowserNotifier::updatePlaylist(QString id, QColor color, QString name) {
    if (!co_await readBeforeEditing()) {
        co_return;
    }
    const Playlist::Changes changes{.name = name, .color = color};
    QList<Playlist> playlists = state().playlists();
    // Every playlist with the id is updated; the working list is left as it is.
    for (Playlist& playlist : playlists) {
        if (playlist.id() == id) {
            playlist = playlist.copyWith(changes);
        }
    }
    BrowserState::Changes next{.playlists = playlists};
    const std::optional<Playlist>& selected = state().selectedPlaylist();
    if (selected && selected->id() == id) {
        next.selectedPlaylist = selected->copyWith(changes);
    }
    setState(state().copyWith(std::move(next)));
    track(_save(std::move(playlists)));
    co_await lastWrite_;
}

QCoro::Task<void> BrowserNotifier::deletePlaylist(QString id) {
    if (!co_await readBeforeEditing()) {
        co_return;
    }
    // The whole field set is copied so that the removal and any change of selection land in one
    // new state.
    BrowserState::Fields next = state().fields();
    next.playlists.removeIf([&id](const Playlist& p) { return p.id() == id; });
    if (next.selectedPlaylist && next.selectedPlaylist->id() == id) {
        // Deleting the selected playlist selects the first remaining one with its items, or clears
        // the selection and the working list when none remain.
        if (next.playlists.isEmpty()) {
            next.selectedPlaylist.reset();
            next.playlistItems.clear();
        } else {
            next.selectedPlaylist = next.playlists.first();
            next.playlistItems = next.playlists.first().items();
        }
    }
    setState(BrowserState(std::move(next)));
    // The deletion is tracked like a save, so flush and pendingWork wait for it.
    track(PlaylistService::deletePlaylist(id));
    co_await lastWrite_;
}

QCoro::Task<bool> BrowserNotifier::readBeforeEditing() {
    const std::shared_ptr<bool> alive = alive_;
    // Counts edits waiting for the first read, so pendingWork can report that a write will follow
    // it. The decrement is skipped only when the notifier is already destroyed.
    ++editsAwaitingRead_;
    co_await initialized_;
    if (!*alive) {
        co_return false;
    }
    --editsAwaitingRead_;
    // An edit goes ahead only if the notifier is still mounted.
    co_return mounted();
}

QCoro::Task<void> BrowserNotifier::_save(QList<Playlist> playlists) {
    const std::shared_ptr<bool> alive = alive_;
    const bool written = co_await PlaylistService::savePlaylists(std::move(playlists));
    // The load error is cleared only after a successful write and while the notifier still exists.
    if (written && *alive && onLoadError_) {
        onLoadError_(std::nullopt);
    }
}

void BrowserNotifier::track(QCoro::Task<void> write) {
    // Only the newest write is kept here; flush waits on it and then checks whether another write
    // replaced it meanwhile.
    lastWrite_ = platform::SharedFuture<void>::fromTask(std::move(write));
}

QCoro::Task<void> BrowserNotifier::flush() {
    const std::shared_ptr<bool> alive = alive_;
    co_await initialized_;
    // Loops until no newer write was tracked while waiting: if write A is awaited and B starts
    // meanwhile, lastWrite_ no longer equals A, so B is awaited next.
    while (*alive) {
        const platform::SharedFuture<void> waited = lastWrite_;
        co_await waited;
        if (!*alive || waited == lastWrite_) {
            co_return;
        }
    }
}

PendingWork BrowserNotifier::pendingWork() const {
    PendingWork work;
    // Before the first read finishes, pending edits or a non-empty working list mean a write will
    // follow the read; otherwise only the read is pending.
    if (!initialized_.isReady()) {
        // The working list starts empty: what it holds was added before the read.
        if (editsAwaitingRead_ > 0 || !state().playlistItems().isEmpty()) {
            work.writes.append(QStringLiteral("the playlists file to be read and then written"));
        } else {
            work.reads.append(QStringLiteral("the playlists file to be read"));
        }
    }
    if (!lastWrite_.isReady()) {
        work.writes.append(QStringLiteral("the playlists file to be written"));
    }
    return work;
}

}  // namespace quovex::app
