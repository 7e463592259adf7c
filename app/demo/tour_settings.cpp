/*
 * Opens the settings dialog over the window and succeeds once a SettingsDialog child appears
 * within 3 s, followed by a short pause for it to draw.
 */
#include <chrono>

#include "app/demo/demo_tour.h"
#include "app/views/common/window_overlay.h"
#include "app/views/settings/settings_dialog.h"

namespace quovex::app {

using namespace std::chrono_literals;

// The settings dialog open over the window on its Account section.
QCoro::Task<std::optional<QString>> showSettings(TourContext& tour) {
    // A shared helper opens the dialog; the wait looks for it as a child of the window and also
    // checks that the window still exists.
    showSettingsDialog(tour.container(), tour.window());
    QWidget* window = tour.window();
    const bool opened = co_await tour.waitUntil(
        [window] { return window && window->findChild<SettingsDialog*>() != nullptr; }, 3s);
    if (!opened) {
        co_return QStringLiteral("the settings dialog did not open");
    }
    co_await tour.pause(300ms);
    co_return std::nullopt;
}

}  // namespace quovex::app
