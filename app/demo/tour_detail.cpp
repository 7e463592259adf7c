/*
 * Selects the grid's first tile with a synthetic left click. It then waits for the browser state
 * to report a selection and for a detail panel to exist, and gives the preview time before the
 * picture.
 */
#include <QApplication>
#include <QMouseEvent>

#include "app/demo/tour_detail.h"
#include "app/providers/browser_provider.h"
#include "app/views/details/detail_panel.h"
#include "app/views/grid/media_views.h"
#include "platform/state/state.h"

namespace quovex::app {

// A click on the grid's first tile: the detail panel shows it.
QCoro::Task<std::optional<QString>> showDetailPanel(TourContext& tour) {
    MediaGrid* grid = tour.window()->findChild<MediaGrid*>();
    if (!grid || grid->content() != MediaGrid::Content::tiles) {
        co_return QStringLiteral("no grid with tiles to select");
    }
    QWidget* viewport = grid->viewport();
    // Tile 0's centre in viewport coordinates; the events go to the viewport, where a scroll area
    // receives its mouse input.
    const QPointF at = grid->tileRect(0).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press carries the left button in its held buttons and the release carries none, as
        // with a real click.
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    platform::state::ProviderContainer& container = tour.container();
    // The provider is read on every poll, so the selection made by the click shows up within the 5
    // s limit. Capturing container by reference holds because the lambda is only used while this
    // frame awaits.
    const bool selected = co_await tour.waitUntil(
        [&container] { return container.read(browserProvider).selectedItem().has_value(); },
        std::chrono::seconds(5));
    if (!selected) {
        co_return QStringLiteral("the first tile did not become the selected item");
    }
    if (!tour.window()->findChild<DetailPanel*>()) {
        co_return QStringLiteral("no detail panel in the window");
    }
    // The preview decodes its picture off the UI thread.
    co_await tour.pause(std::chrono::milliseconds(600));
    co_return std::nullopt;
}

}  // namespace quovex::app
