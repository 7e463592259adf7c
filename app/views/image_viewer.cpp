/*
 * Defines the coroutine that the header declares for showing media; this body returns at once.
 */
#include "app/views/image_viewer.h"

namespace quovex::app {

QCoro::Task<void> showImageViewerAsync(platform::state::ProviderContainer&, QWidget*, MediaItem,
                                       QList<MediaItem>, std::function<void(const MediaItem&)>) {
    co_return;
}

}  // namespace quovex::app
