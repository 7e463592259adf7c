/*
 * Exported as the step named share. It dismisses open overlays, selects the first listed item in
 * the browser state and opens the share dialog for it. It succeeds once the dialog's frame is
 * visible, leaving the dialog open for the picture.
 */
#include "app/demo/tour_share.h"

#include <chrono>

#include "app/providers/browser_provider.h"
#include "app/providers/search_providers.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/window_overlay.h"
#include "app/views/settings/share_dialog.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;

QCoro::Task<std::optional<QString>> showShare(TourContext& tour) {
    // From the plain grid: layers an earlier step left open (the viewer) go first.
    if (QWidget* window = tour.window()) {
        // Every window overlay is dismissed; the pause after lets them close before the dialog
        // opens.
        for (WindowOverlay* overlay : window->findChildren<WindowOverlay*>()) {
            overlay->dismiss();
        }
    }
    co_await tour.pause(300ms);
    // Read once, and an empty list fails the step instead of opening a dialog for no item.
    const GrowingList<MediaItem> items = tour.container().read(quovexMediaItemsProvider);
    if (items.isEmpty()) {
        co_return QStringLiteral("no tile to share");
    }
    tour.container().read(browserProvider.notifier()).selectItem(items.first());
    // Runs until the dialog closes, which the tour leaves to the next run.
    showShareDialog(tour.container(), tour.window(), items.first());
    QWidget* window = tour.window();
    const bool open = co_await tour.waitUntil(
        [window] {
            // The frame's object name picks out the share dialog among other dialog frames.
            auto* frame = window
                              ? window->findChild<DialogFrame*>(QStringLiteral("shareDialogFrame"))
                              : nullptr;
            return frame && frame->isVisible();
        },
        5s);
    if (!open) {
        co_return QStringLiteral("the share dialog did not open");
    }
    co_await tour.pause(500ms);
    co_return std::nullopt;
}

}  // namespace

TourStep shareTourStep() {
    return {QStringLiteral("share"), showShare};
}

}  // namespace quovex::app
