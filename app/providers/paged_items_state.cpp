/*
 * Produces each new listing state by copying the current fields and overwriting only those a
 * change carries; the state it is called on is left as it was.
 */
#include "app/providers/paged_items_state.h"

namespace quovex::app {

PagedItemsState PagedItemsState::copyWith(Changes changes) const {
    Fields next = f_;
    if (changes.hasMore) {
        next.hasMore = *changes.hasMore;
    }
    if (changes.isLoading) {
        next.isLoading = *changes.isLoading;
    }
    if (changes.items) {
        next.items = std::move(*changes.items);
    }
    if (changes.mediaItems) {
        next.mediaItems = std::move(*changes.mediaItems);
    }
    if (changes.pendingDetails) {
        next.pendingDetails = *changes.pendingDetails;
    }
    // A present change that holds nullopt clears the error, while an absent change keeps the old
    // one.
    if (changes.loadError) {
        next.loadError = std::move(*changes.loadError);
    }
    if (changes.detailsFailures) {
        next.detailsFailures = std::move(*changes.detailsFailures);
    }
    return PagedItemsState(std::move(next));
}

}  // namespace quovex::app
