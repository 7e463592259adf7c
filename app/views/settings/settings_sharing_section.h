#pragma once

class QWidget;

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

// The Sharing section of the settings dialog: connected accounts, the
// external-sharing switch and the default share message.
QWidget* createSharingSection(platform::state::ProviderContainer& container, QWidget* parent);

}  // namespace quovex::app
