#pragma once

class QWidget;

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

// Opens the settings dialog over the window of `context` and returns at once;
// does nothing while one is open there.
void showSettingsDialog(platform::state::ProviderContainer& container, QWidget* context);

}  // namespace quovex::app
