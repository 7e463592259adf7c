/*
 * Creates a playlist named Tour picks through the sidebar dialog unless one already exists. It
 * then selects its row with a synthetic click, drops up to six grid items on it as drag events
 * sent to the window, and waits until the strip shows that many clips. Playlists are matched by
 * name in the browser state and rows by playlist id, so a profile that ran the tour before reuses
 * its playlist. Only tourPlaylists is exported, and it forwards to showPlaylists.
 */
#include "app/demo/tour_playlists.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <memory>

#include "app/demo/demo_tour.h"
#include "app/providers/browser_provider.h"
#include "app/providers/search_providers.h"
#include "app/views/grid/clip_drag.h"
#include "app/views/media/playlist_clip.h"
#include "app/views/media/playlist_sidebar.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;

// Playlists are matched by this name, so renaming it makes an earlier run's playlist unfound and a
// new one is created.
const QString kTourPlaylist = QStringLiteral("Tour picks");
// The most items dropped; fewer are dropped when the grid lists fewer.
constexpr int kTourTiles = 6;

std::optional<Playlist> tourPlaylist(const BrowserState& state) {
    for (const Playlist& playlist : state.playlists()) {
        if (playlist.name() == kTourPlaylist) {
            return playlist;
        }
    }
    return std::nullopt;
}

// Returns the visible row for this playlist id; hidden rows and rows of other playlists are
// skipped.
PlaylistItem* rowOf(QWidget* window, const QString& id) {
    for (PlaylistItem* row : window->findChildren<PlaylistItem*>()) {
        if (row->playlist().id() == id && row->isVisible()) {
            return row;
        }
    }
    return nullptr;
}

void click(QWidget* widget) {
    // Clicks the widget's centre: the press holds the left button and the release holds none.
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Drops `data` on the middle of `target` through its window, as the platform does.
void dropOn(QWidget* target, QMimeData* data) {
    // Owns the MIME data and frees it after the drop, since the events only borrow it.
    const std::unique_ptr<QMimeData> owned(data);
    // The events go to the window, in window coordinates, so Qt's own delivery finds the widget
    // under the point. They are sent in the order a real drag sends them: enter, move, drop.
    QWindow* handle = target->window()->windowHandle();
    const QPoint at = target->window()->mapFromGlobal(target->mapToGlobal(target->rect().center()));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &move);
    QDropEvent drop(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(handle, &drop);
}

// Creates the playlist through the sidebar's dialog, the way a user does.
QCoro::Task<std::optional<QString>> createThroughDialog(TourContext& tour) {
    QWidget* window = tour.window();
    // Found by object name; a hidden button counts as missing.
    auto* add = window->findChild<QToolButton*>(QStringLiteral("addPlaylistButton"));
    if (!add || !add->isVisible()) {
        co_return QStringLiteral("the sidebar shows no add button");
    }
    add->click();
    // The name field is looked up straight after the click, among the window's children.
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("playlistNameField"));
    if (!field) {
        co_return QStringLiteral("the create dialog did not open");
    }
    field->setText(kTourPlaylist);
    QPushButton* create = nullptr;
    // No break: the last visible button labelled Create wins when several match.
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Create") && button->isVisible()) {
            create = button;
        }
    }
    if (!create) {
        co_return QStringLiteral("the create dialog has no Create button");
    }
    create->click();
    platform::state::ProviderContainer& container = tour.container();
    // The playlist counts as made once the browser state holds one with the tour's name, within 5
    // s.
    if (!co_await tour.waitUntil(
            [&container] { return tourPlaylist(container.read(browserProvider)).has_value(); },
            5s)) {
        co_return QStringLiteral("the new playlist did not appear");
    }
    co_return std::nullopt;
}

// A playlist made in the sidebar, selected, holding the first tiles of the
// grid, shown in the strip with their pictures.
QCoro::Task<std::optional<QString>> showPlaylists(TourContext& tour) {
    platform::state::ProviderContainer& container = tour.container();
    QWidget* window = tour.window();
    // Shows the playlist area through state when it is hidden; the pause lets the sidebar lay out.
    if (!container.read(browserProvider).showPlaylistArea()) {
        container.read(browserProvider.notifier()).toggleShowPlaylistArea();
        co_await tour.pause(300ms);
    }
    // A profile that ran the tour before keeps its playlist.
    if (!tourPlaylist(container.read(browserProvider))) {
        if (std::optional<QString> failed = co_await createThroughDialog(tour)) {
            co_return failed;
        }
    }
    // The id is read from state again, which covers both a playlist found earlier and one just
    // created.
    const QString id = tourPlaylist(container.read(browserProvider))->id();
    if (!co_await tour.waitUntil([window, id] { return rowOf(window, id) != nullptr; }, 5s)) {
        co_return QStringLiteral("the sidebar shows no row for the new playlist");
    }
    // A click on the row selects the playlist that the drop then fills.
    click(rowOf(window, id));

    // The first tiles of the grid dropped on the row, as a drag from the grid delivers them.
    QList<MediaItem> tiles;
    // Skips load-more sentinels and takes items in list order up to kTourTiles. With ten items
    // where the third is a sentinel, items 1, 2 and 4 to 7 are taken.
    for (const MediaItem& item : container.read(quovexMediaItemsProvider)) {
        if (!item.isLoadMoreSentinel() && tiles.size() < kTourTiles) {
            tiles.append(item);
        }
    }
    if (tiles.isEmpty()) {
        co_return QStringLiteral("the grid shows no tiles to add");
    }
    // The first scroll area found, by its viewport, or else the window, is passed to
    // mediaItemsMimeData with the items.
    auto* grid = window->findChild<QAbstractScrollArea*>();
    dropOn(rowOf(window, id), mediaItemsMimeData(tiles, grid ? grid->viewport() : window));
    const int expected = int(tiles.size());
    // Counts every visible clip in the window, so the wait ends once at least as many clips show
    // as items were dropped. Clips left from an earlier run count as well.
    if (!co_await tour.waitUntil(
            [window, expected] {
                int shown = 0;
                for (PlaylistClip* clip : window->findChildren<PlaylistClip*>()) {
                    shown += clip->isVisible() ? 1 : 0;
                }
                return shown >= expected;
            },
            5s)) {
        co_return QStringLiteral("the strip does not show the dropped tiles");
    }
    // The clips' pictures.
    co_await tour.pause(1500ms);
    co_return std::nullopt;
}

}  // namespace

// Exposes the step under its exported name.
QCoro::Task<std::optional<QString>> tourPlaylists(TourContext& tour) {
    return showPlaylists(tour);
}

}  // namespace quovex::app
