/*
 * Item search for one context filter that retries once without the deprecated flag when the
 * flagged call fails.
 */
#include "app/providers/include_deprecated_compat.h"

namespace quovex::app {

QCoro::Task<sdk::PagedList<quovex::ItemResponse>> _itemSearchCompat(
    std::shared_ptr<sdk::QuovexClient> client, QString contextFilter, bool includeDeprecated) {
    co_return co_await includeDeprecatedCompat<sdk::PagedList<quovex::ItemResponse>>(
        [&client, &contextFilter](bool withDeprecated) {
            return client->itemSearch(contextFilter, QString(), QString(), std::nullopt,
                                      std::nullopt, withDeprecated);
        },
        includeDeprecated);
}

}  // namespace quovex::app
