/*
 * Searches items and deletes or deprecates single items. A search either returns the wire records
 * with their paging, or builds Item objects one record at a time as the answer is read. Both
 * searches share the request builder and the paging copy. The record form hands answers of 1000 or
 * more records to the large-answer decoder before unpacking them.
 */
#include "sdk/src/api/item_api.h"

#include "platform/async/background_worker.h"
#include "platform/log/debug_log.h"

#include "quovex/quovex_client.h"
#include "sdk/src/api/wire_records.h"
#include "sdk/src/unary_call.h"

namespace quovex::sdk {

namespace {

constexpr int kDefaultPageSize = 100;

quovex::ItemSearchRequest searchRequest(const QString& contextFilter, const QString& itemNameFilter,
                                        const QString& kindFilter, std::optional<int> pageSize,
                                        const std::optional<QString>& cursor,
                                        bool includeDeprecated) {
    quovex::ItemSearchRequest request;
    request.set_context_filter(contextFilter.toStdString());
    request.set_item_name_filter(itemNameFilter.toStdString());
    request.set_kind_filter(kindFilter.toStdString());
    request.set_include_deprecated(includeDeprecated);
    // Paging is sent only when the caller gave a page size or a cursor. For example, pageSize 50
    // with no cursor sends page_size 50 and cursor "", and a cursor alone sends page size 100.
    if (pageSize || cursor) {
        quovex::PaginationRequest* pagination = request.mutable_pagination();
        pagination->set_page_size(pageSize.value_or(kDefaultPageSize));
        pagination->set_cursor(cursor.value_or(QString()).toStdString());
    }
    return request;
}

template <typename T>
void setPaging(PagedList<T>& page, const quovex::PaginationResponse* pagination) {
    // When the answer has no pagination block, nextCursor and totalCount stay as the page was
    // built.
    if (pagination) {
        page.nextCursor = QString::fromStdString(pagination->next_cursor());
        page.totalCount = pagination->total_count();
    }
}

constexpr int kRecordsTakenOnDecoder = 1000;

// Takes the answer by value, so whichever thread runs this also frees the emptied message when it
// returns.
PagedList<quovex::ItemResponse> pageOf(quovex::GetItemsResponse response) {
    PagedList<quovex::ItemResponse> page;
    page.items = detail::takeRecords(response.mutable_items());
    setPaging(page, response.has_pagination() ? &response.pagination() : nullptr);
    return page;
}

}  // namespace

template <typename Client>
QCoro::Task<PagedList<quovex::ItemResponse>> ItemApi<Client>::itemSearch(
    QString contextFilter, QString itemNameFilter, QString kindFilter, std::optional<int> pageSize,
    std::optional<QString> cursor, bool includeDeprecated) {
    QuovexClientBase& client = base();
    const quovex::ItemSearchRequest request = searchRequest(
        contextFilter, itemNameFilter, kindFilter, pageSize, cursor, includeDeprecated);
    quovex::GetItemsResponse response =
        co_await client.stub().itemSearch(request, client.callOptions());
    // For example, 999 records are unpacked on the current thread, while 1000 go to the decoder.
    if (response.items_size() < kRecordsTakenOnDecoder) {
        co_return pageOf(std::move(response));
    }
    // The records are taken out, and the answer's husks freed, where large
    // answers are decoded: 100,000 of them freed on the UI thread are paid
    // for in its next frame.
    co_return co_await platform::runInBackground(detail::largeAnswerDecoder(), &pageOf,
                                                 std::move(response));
}

template <typename Client>
QCoro::Task<PagedList<Item>> ItemApi<Client>::itemSearchItems(
    QString contextFilter, QString itemNameFilter, QString kindFilter, std::optional<int> pageSize,
    std::optional<QString> cursor, bool includeDeprecated) {
    // The client is held by a shared_ptr that the take handler captures, so the client outlives
    // records built after this frame. This throws std::bad_weak_ptr when the client is not shared.
    const std::shared_ptr<QuovexClient> client = static_cast<Client&>(*this).shared_from_this();
    const quovex::ItemSearchRequest request = searchRequest(
        contextFilter, itemNameFilter, kindFilter, pageSize, cursor, includeDeprecated);
    // The records are built on the decoder thread for a large answer, which
    // may still run after this coroutine is gone: they go into a page of
    // their own, not into this frame.
    struct Reading {
        PagedList<Item> page;
        detail::SharedTexts texts;
    };
    auto reading = std::make_shared<Reading>();
    // expect reserves room for the announced record count. take builds one Item per record, in
    // arrival order, and gives each the same texts object.
    detail::ItemRecordHandler handler{
        .expect = [reading](std::size_t count) { reading->page.items.reserve(count); },
        .take =
            [reading, client](const quovex::ItemResponse& record) {
                // One bad row costs only itself, not the rest of the listing.
                try {
                    reading->page.items.emplace_back(record, client, &reading->texts);
                } catch (const QrefValidationError& error) {
                    // On one line and short, whatever the service sent.
                    QString reason = error.message().simplified();
                    // For example, a 450-character reason becomes its first 300 characters plus
                    // the ellipsis, so each skipped row logs one bounded line.
                    if (reason.size() > 300) {
                        reason = reason.left(300) + QStringLiteral("…");
                    }
                    platform::debugLog(QStringLiteral("Skipped an item of the listing: ") + reason);
                }
            },
    };
    const std::optional<quovex::PaginationResponse> pagination =
        co_await client->stub().itemSearch(request, client->callOptions(), std::move(handler));
    // This is read only after the call has finished and the handler has taken every record; the
    // page is then moved out of the shared state.
    PagedList<Item> page = std::move(reading->page);
    setPaging(page, pagination ? &*pagination : nullptr);
    co_return page;
}

template <typename Client>
QCoro::Task<quovex::StatusResponse> ItemApi<Client>::deleteItem(QString qref, bool force) {
    QuovexClientBase& client = base();
    quovex::DeleteItemRequest request;
    detail::setQref(request.mutable_qref(), qref);
    request.set_force(force);
    // One call; the StatusResponse is returned just as the service sent it.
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

// Explicit instantiation for the one client type. It matches the extern template in
// quovex_client.h, so other files use this copy instead of instantiating their own.
template class ItemApi<QuovexClient>;

}  // namespace quovex::sdk
