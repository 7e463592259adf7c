#pragma once

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/browser_state.h"
#include "app/providers/pending_work.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "platform/async/shared_future.h"
#include "platform/state/state.h"

namespace quovex::app {

// Owns the browser state. Playlist edits are written to the playlists file as
// they happen; the file service runs the writes in the order they start, so
// the file ends with the document of the latest state.
class BrowserNotifier : public platform::state::StateNotifier<BrowserState> {
  public:
    // `onLoadError` hears why the playlists file could not be read at each
    // load (none once it was read).
    explicit BrowserNotifier(bool defaultToListView,
                             std::function<void(std::optional<QString>)> onLoadError = {});
    ~BrowserNotifier() override;

    void selectItem(const MediaItem& item);
    void clearSelection();
    // clearSelection, unless nothing is selected (no new state then).
    void clearSelectionIfAny();
    // Keeps the item as the shown one whether it was added or removed.
    void toggleItemSelection(const MediaItem& item);
    void selectAllItems(QSet<QString> ids, const MediaItem& current);
    void setActiveContext(BrowserContext context);
    // Entering list mode hides and collapses the playlist area; returning
    // restores the collapse state it had.
    void setGridView(bool grid);
    // The mode of the list-view setting as it was loaded, unless the view was
    // switched already.
    void takeLoadedDefaultView(bool defaultToListView);
    void toggleShowPlaylistArea();
    void togglePlaylistCollapsed();
    void setGridZoom(double zoom);
    void setPlaylistZoom(double zoom);
    void setDetailPanelWidth(double width);
    // Clamped to 100..400 and rounded to a multiple of 4.
    void setPlaylistHeight(double height);

    // The edits of the working list save the selected playlist without waiting.
    // Adding skips items whose id is already in the list.
    void addToPlaylist(const MediaItem& item);
    void addMultipleToPlaylist(const QList<MediaItem>& items);
    void removeFromPlaylist(int index);
    void reorderPlaylist(int oldIndex, int newIndex);
    void selectPlaylist(const Playlist& playlist);

    // These wait for the playlists to be loaded, then change and write the
    // whole list (awaited).
    QCoro::Task<Playlist> createPlaylist(QString name, QColor color);
    QCoro::Task<void> updatePlaylist(QString id, QColor color, QString name);
    QCoro::Task<void> deletePlaylist(QString id);

    // Reads the playlists file again after a failed read; the playlists it
    // holds replace the list, the first selected when none is.
    QCoro::Task<void> reloadPlaylists();

    // Completes once the playlists are loaded and every write started so far
    // is done (for tests and shutdown).
    QCoro::Task<void> flush();
    // What flush() would still wait for.
    PendingWork pendingWork() const;

  private:
    QCoro::Task<void> _initialize();
    void _saveCurrentPlaylist();
    // The working list changed: one new state with the selected playlist's
    // saved copy, then one write.
    void changePlaylistItems(QList<MediaItem> items);
    void track(QCoro::Task<void> write);
    // Waits for the file to be read for an edit that writes once it is.
    QCoro::Task<bool> readBeforeEditing();
    // Writes the playlists; once written, the file reads again, so a failure
    // to read it earlier is no longer what the column should say.
    QCoro::Task<void> _save(QList<Playlist> playlists);

    // Cleared when the notifier goes; coroutines check it after each suspension.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::function<void(std::optional<QString>)> onLoadError_;
    bool viewSwitched_ = false;
    int editsAwaitingRead_ = 0;
    platform::SharedFuture<void> initialized_;
    platform::SharedFuture<void> lastWrite_ = platform::SharedFuture<void>::ready();
};

// Why the playlists file could not be read at the last load; none when it
// was read or is missing. Set by the browser notifier.
inline const auto playlistsLoadErrorProvider =
    platform::state::StateProvider<std::optional<QString>>(
        [](platform::state::Ref&) { return std::optional<QString>(); },
        "playlistsLoadErrorProvider");

// The notifier reads the list-view setting once, when it is created, or when
// the settings finish loading if they had not yet; later changes of the
// setting leave the running mode alone. Going to another project or space
// drops the selection: the tiles it named are not in the listing shown there.
inline const auto browserProvider =
    platform::state::StateNotifierProvider<BrowserNotifier, BrowserState>(
        [](platform::state::Ref& ref) {
            platform::state::Ref* owner = &ref;
            auto notifier = std::make_shared<BrowserNotifier>(
                ref.read(defaultToListViewProvider), [owner](std::optional<QString> error) {
                    owner->read(playlistsLoadErrorProvider.notifier()).setState(std::move(error));
                });
            if (!ref.read(settingsLoadedProvider)) {
                std::weak_ptr<BrowserNotifier> browser = notifier;
                ref.listen(settingsLoadedProvider, [owner, browser](const auto&, bool loaded) {
                    if (const auto live = browser.lock(); live && loaded) {
                        live->takeLoadedDefaultView(owner->read(defaultToListViewProvider));
                    }
                });
            }
            const auto onMove = [weak = std::weak_ptr<BrowserNotifier>(notifier)](
                                    const auto& previous, const auto& next) {
                const std::shared_ptr<BrowserNotifier> browser = weak.lock();
                if (browser && (!previous || *previous != next)) {
                    browser->clearSelectionIfAny();
                }
            };
            ref.listen(selectedProjectNameProvider, onMove);
            ref.listen(selectedSpacePathProvider, onMove);
            return notifier;
        },
        "browserProvider");

// True while a viewer shows media; background fetching waits meanwhile.
inline const auto playbackModeActiveProvider = platform::state::StateProvider<bool>(
    [](platform::state::Ref&) { return false; }, "playbackModeActiveProvider");

}  // namespace quovex::app
