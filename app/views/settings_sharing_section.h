#pragma once

class QWidget;

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

// The Sharing section of the settings dialog: social accounts, the sharing
// switch and the default share message.
QWidget* createSharingSection(platform::state::ProviderContainer& container, QWidget* parent);

}  // namespace quovex::app
