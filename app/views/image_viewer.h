#pragma once

#include <QList>

#include <functional>

#include <qcoro/qcorotask.h>

#include "app/models/media_item.h"

class QWidget;

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

// Opens the media viewer over the window of `context` on `initialItem`, able
// to step through `items`; `onItemChanged` hears of each item shown.
// Completes when the viewer closes.
QCoro::Task<void> showImageViewerAsync(platform::state::ProviderContainer& container,
                                       QWidget* context, MediaItem initialItem,
                                       QList<MediaItem> items,
                                       std::function<void(const MediaItem&)> onItemChanged);

}  // namespace quovex::app
