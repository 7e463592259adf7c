#pragma once

class QWidget;

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

// Opens the e-mail sign-in dialog over the window of `anchor` and returns at
// once; a click outside or Escape closes it, a successful sign-in too.
void showEmailLoginDialog(platform::state::ProviderContainer& container, QWidget* anchor);

}  // namespace quovex::app
