#include <QAbstractButton>

#include <chrono>

#include "app/demo/tour_detail.h"
#include "app/providers/browser_provider.h"
#include "app/providers/search_providers.h"
#include "app/views/common/window_overlay.h"
#include "app/views/details/lineage_graph_overlay.h"
#include "platform/state/state.h"

namespace quovex::app {

using namespace std::chrono_literals;

// The first tile's lineage opened from the detail panel's card, which only a
// signed-in user has: the step runs after "sign-in".
QCoro::Task<std::optional<QString>> showLineage(TourContext& tour) {
    QWidget* window = tour.window();
    for (WindowOverlay* overlay : window->findChildren<WindowOverlay*>()) {
        overlay->dismiss();
    }
    // The account menu of the step before closes by itself.
    co_await tour.pause(1600ms);
    // The card is the grid's; the steps before may leave the list shown, and
    // the sign-in has the listing fetched again through the signed-in client.
    tour.container().read(browserProvider.notifier()).setGridView(true);
    GrowingList<MediaItem> items;
    const bool listed = co_await tour.waitUntil(
        [&tour, &items] {
            items = tour.container().read(quovexMediaItemsProvider);
            return !items.isEmpty();
        },
        30s);
    if (!listed) {
        co_return QStringLiteral("no tile to show the lineage of");
    }
    tour.container().read(browserProvider.notifier()).selectItem(items.first());
    QAbstractButton* card = nullptr;
    const bool shown = co_await tour.waitUntil(
        [window, &card] {
            card = window->findChild<QAbstractButton*>(QStringLiteral("lineageCard"));
            return card && card->isVisible();
        },
        10s);
    if (!shown) {
        co_return QStringLiteral("no lineage card in the detail panel (not signed in?)");
    }
    card->click();
    const bool open = co_await tour.waitUntil(
        [window] {
            auto* overlay = window->findChild<LineageGraphOverlay*>();
            return overlay && overlay->isVisible();
        },
        30s);
    if (!open) {
        co_return QStringLiteral("the lineage overlay did not open");
    }
    co_await tour.pause(500ms);
    co_return std::nullopt;
}

}  // namespace quovex::app
