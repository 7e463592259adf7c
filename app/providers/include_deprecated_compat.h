#pragma once

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

#include "quovex/quovex_client.h"

namespace quovex::app {

// Calls `call(includeDeprecated)`; when that fails for any reason, once more
// as the service's default (without the flag), for services that do not know
// it. A failure of the second call is the failure.
template <class T, class Call>
QCoro::Task<T> includeDeprecatedCompat(Call call, bool includeDeprecated) {
    try {
        co_return co_await call(includeDeprecated);
    } catch (...) {
    }
    co_return co_await call(false);
}

// The item search of one context filter, with empty name and kind filters and
// no paging, through the call above.
QCoro::Task<sdk::PagedList<quovex::ItemResponse>> _itemSearchCompat(
    std::shared_ptr<sdk::QuovexClient> client, QString contextFilter, bool includeDeprecated);

}  // namespace quovex::app
