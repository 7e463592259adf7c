/*
 * A coroutine that completes at once, ignoring all three arguments.
 */
#include "app/views/share_dialog.h"

namespace quovex::app {

QCoro::Task<void> showShareDialog(platform::state::ProviderContainer&, QWidget*, MediaItem) {
    co_return;
}

}  // namespace quovex::app
