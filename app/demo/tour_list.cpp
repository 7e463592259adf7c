// The tour's list step: list mode through the browser state, an item chosen
// so that the pane lists its revisions.
#include "app/demo/tour_list.h"

#include <QListView>
#include <QWidget>

#include "app/demo/demo_tour.h"
#include "app/providers/browser_provider.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/views/list/list_detail_panel.h"
#include "app/views/list/media_list.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace {

// Limits for rows to appear and for the selected item's revisions to appear. The failure texts
// spell the same seconds, so they must change together.
constexpr auto kRowsLimit = std::chrono::seconds(30);
constexpr auto kRevisionsLimit = std::chrono::seconds(15);

// The model's entries are variants; the first ItemEntry's entry is returned and other kinds are
// skipped. The result is none when no item is listed.
std::optional<ItemListEntry> firstItem(const MediaList* list) {
    for (const ListViewEntry& entry : list->model().entries()) {
        if (const auto* item = std::get_if<ItemEntry>(&entry)) {
            return item->entry;
        }
    }
    return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QString>> showList(TourContext& tour) {
    platform::state::ProviderContainer& container = tour.container();
    // The header's toggle does the same; the step does not depend on it.
    container.read(browserProvider.notifier()).setGridView(false);
    QWidget* window = tour.window();
    // The list is looked up anew on each call, since it may only appear, or be replaced, after the
    // mode change.
    const auto list = [window]() -> MediaList* {
        return window ? window->findChild<MediaList*>() : nullptr;
    };
    if (!co_await tour.waitUntil(
            [&] { return list() && list()->isVisible() && firstItem(list()).has_value(); },
            kRowsLimit)) {
        co_return QStringLiteral("the list showed no item within 30 s");
    }
    // Selects through the list view's selection notifier, using the item found again now rather
    // than during the wait.
    container.read(listViewSelectionNotifierProvider.notifier()).selectItem(*firstItem(list()));
    // Counts the rows of the pane's first QListView. It yields 0 while the pane or view is missing
    // or hidden, so the wait keeps polling.
    const auto revisions = [window]() -> int {
        const auto* pane = window ? window->findChild<ListDetailPanel*>() : nullptr;
        const QList<QListView*> views =
            pane ? pane->findChildren<QListView*>() : QList<QListView*>();
        return views.isEmpty() || !views.first()->isVisible() ? 0
                                                              : views.first()->model()->rowCount();
    };
    if (!co_await tour.waitUntil([&] { return revisions() > 0; }, kRevisionsLimit)) {
        co_return QStringLiteral("the pane listed no revisions within 15 s");
    }
    co_await tour.pause(std::chrono::milliseconds(300));
    co_return std::nullopt;
}

}  // namespace quovex::app
