/*
 * Defines showSettingsDialog with an empty body; calling it ignores both arguments and does
 * nothing.
 */
#include "app/views/settings_dialog.h"

namespace quovex::app {

void showSettingsDialog(platform::state::ProviderContainer&, QWidget*) {}

}  // namespace quovex::app
