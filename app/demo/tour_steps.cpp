/*
 * Builds the ordered list of tour steps, pairing each picture name with the coroutine that runs
 * it. It also defines the grid step, which hands the work to a DemoSnapshot and turns its finished
 * signal into the step's result.
 */
#include <memory>

#include "app/demo/demo_snapshot.h"
#include "app/demo/demo_tour.h"
#include "app/demo/tour_detail.h"
#include "app/demo/tour_list.h"
#include "app/demo/tour_playlists.h"
#include "app/demo/tour_share.h"
#include "app/demo/tour_viewer.h"
#include "platform/async/shared_future.h"

namespace quovex::app {

// tour_header.cpp
QCoro::Task<std::optional<QString>> tourSignIn(TourContext& tour);
QCoro::Task<std::optional<QString>> showSettings(TourContext& tour);

namespace {

// The first project chosen in the header, its tiles painted with their pictures.
QCoro::Task<std::optional<QString>> showGrid(TourContext& tour) {
    // The completer bridges the signal-based snapshot to the coroutine: the step suspends on its
    // future until finished fires.
    platform::Completer<std::optional<QString>> outcome;
    // Parented to the window, so it is deleted with the window if the signal never comes.
    auto* snapshot = new DemoSnapshot(tour.window(), tour.container(), {}, tour.window());
    QObject::connect(snapshot, &DemoSnapshot::finished, snapshot,
                     [outcome, snapshot](bool ok, const QString& text) mutable {
                         // ok yields no reason, so the tour takes the picture; otherwise the
                         // snapshot's text becomes the failure.
                         outcome.complete(ok ? std::nullopt : std::optional<QString>(text));
                         snapshot->deleteLater();
                     });
    co_return co_await outcome.future();
}

}  // namespace

std::vector<TourStep> tourSteps() {
    // This order is the tour order. lineage must follow sign-in, because its card only shows to a
    // signed-in user.
    return {
        {QStringLiteral("grid"), showGrid},
        {QStringLiteral("detail-panel"), showDetailPanel},
        {QStringLiteral("playlists"), tourPlaylists},
        {QStringLiteral("viewer"), tourViewer},
        shareTourStep(),
        {QStringLiteral("list"), showList},
        {QStringLiteral("settings"), showSettings},
        {QStringLiteral("sign-in"), tourSignIn},
        {QStringLiteral("lineage"), showLineage},
    };
}

}  // namespace quovex::app
