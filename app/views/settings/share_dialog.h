#pragma once

#include <qcoro/qcorotask.h>

#include "app/models/media_item.h"

class QWidget;

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

// Opens the share dialog for `item` over the window of `context`; completes
// when it closes.
QCoro::Task<void> showShareDialog(platform::state::ProviderContainer& container, QWidget* context,
                                  MediaItem item);

}  // namespace quovex::app
