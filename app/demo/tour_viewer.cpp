/*
 * Switches the browsed space to a fixed one, waits for a video item that has a location, selects
 * it and presses Space on the grid. It then waits until the viewer overlay's player holds a
 * decoded frame. The space and the selection are set through state providers; the viewer is opened
 * by a synthetic key stroke on the focused grid.
 */
#include "app/demo/tour_viewer.h"

#include <QApplication>
#include <QKeyEvent>

#include "app/demo/demo_tour.h"
#include "app/providers/browser_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/views/grid/media_views.h"
#include "app/views/media/image_viewer.h"
#include "app/views/media/video_player.h"
#include "platform/state/state.h"
#include "platform/video/video_output.h"
#include "platform/video/video_player.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;

// The space path is set as a one-element list, and the failure text names it.
const QString kVideoSpace = QStringLiteral("animation");

std::optional<MediaItem> firstVideo(platform::state::ProviderContainer& container) {
    for (const MediaItem& item : container.read(quovexMediaItemsProvider)) {
        // A video qualifies only with a non-empty location; items without one are skipped.
        if (item.isVideo() && item.location() && !item.location()->isEmpty()) {
            return item;
        }
    }
    return std::nullopt;
}

// Each link is checked before the next: viewer overlay, its player widget, initialization, the
// player, its output, then a non-null frame. Any missing link means not ready yet.
bool showsDecodedFrame(QWidget* window) {
    const auto* viewer = window->findChild<ImageViewerOverlay*>();
    const VideoPlayerWidget* player = viewer ? viewer->videoPlayer() : nullptr;
    return player && player->isInitialized() && player->player() && player->player()->output() &&
           !player->player()->output()->frame().isNull();
}

}  // namespace

QCoro::Task<std::optional<QString>> tourViewer(TourContext& tour) {
    platform::state::ProviderContainer& container = tour.container();
    // The items are polled afterwards, because the provider is read again on each check after the
    // space changes.
    container.read(selectedSpacePathProvider.notifier()).setState(QStringList{kVideoSpace});
    if (!co_await tour.waitUntil([&container] { return firstVideo(container).has_value(); }, 30s)) {
        co_return QStringLiteral("no video tile in the space \"%1\"").arg(kVideoSpace);
    }
    auto* grid = tour.window() ? tour.window()->findChild<MediaGrid*>() : nullptr;
    if (!grid) {
        co_return QStringLiteral("the window shows no grid");
    }
    container.read(browserProvider.notifier()).selectItem(*firstVideo(container));
    // Focus goes to the grid first, so the Space stroke is handled as a user's key press on it.
    grid->setFocus(Qt::OtherFocusReason);
    // Both press and release are sent, as with a real key stroke.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(grid, &space);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(grid, &release);
    QWidget* window = tour.window();
    if (!co_await tour.waitUntil([window] { return window && showsDecodedFrame(window); }, 30s)) {
        co_return QStringLiteral("the viewer showed no decoded video frame");
    }
    // A few frames on, with the picture drawn at the window's size.
    co_await tour.pause(700ms);
    co_return std::nullopt;
}

}  // namespace quovex::app
