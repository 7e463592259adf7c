#include "sdk/src/api/item_api.h"

#include "quovex/quovex_client.h"
#include "sdk/src/api/wire_records.h"

namespace quovex::sdk {

namespace {

constexpr int kDefaultPageSize = 100;

}  // namespace

template <typename Client>
QCoro::Task<PagedList<quovex::ItemResponse>> ItemApi<Client>::itemSearch(
    QString contextFilter, QString itemNameFilter, QString kindFilter, ItemSearchOptions options) {
    QuovexClientBase& client = base();
    quovex::ItemSearchRequest request;
    request.set_context_filter(contextFilter.toStdString());
    request.set_item_name_filter(itemNameFilter.toStdString());
    request.set_kind_filter(kindFilter.toStdString());
    request.set_include_deprecated(options.includeDeprecated);
    if (options.pageSize || options.cursor) {
        quovex::PaginationRequest* pagination = request.mutable_pagination();
        pagination->set_page_size(options.pageSize.value_or(kDefaultPageSize));
        pagination->set_cursor(options.cursor.value_or(QString()).toStdString());
    }

    quovex::GetItemsResponse response =
        co_await client.stub().itemSearch(request, client.callOptions());
    PagedList<quovex::ItemResponse> page;
    page.items = detail::takeRecords(response.mutable_items());
    if (response.has_pagination()) {
        page.nextCursor = QString::fromStdString(response.pagination().next_cursor());
        page.totalCount = response.pagination().total_count();
    }
    co_return page;
}

template <typename Client>
QCoro::Task<quovex::StatusResponse> ItemApi<Client>::deleteItem(QString qref, bool force) {
    QuovexClientBase& client = base();
    quovex::DeleteItemRequest request;
    detail::setQref(request.mutable_qref(), qref);
    request.set_force(force);
    co_return co_await client.stub().deleteItem(request, client.callOptions());
}

template <typename Client>
QCoro::Task<quovex::StatusResponse> ItemApi<Client>::setDeprecated(QString qref, bool deprecated) {
    QuovexClientBase& client = base();
    quovex::SetDeprecatedRequest request;
    detail::setQref(request.mutable_qref(), qref);
    request.set_deprecated(deprecated);
    co_return co_await client.stub().setDeprecated(request, client.callOptions());
}

template class ItemApi<QuovexClient>;

}  // namespace quovex::sdk
