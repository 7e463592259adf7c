#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

#include "quovex.pb.h"
#include "sdk/src/base_client.h"
#include "sdk/src/models/item.h"
#include "sdk/src/models/paged_list.h"

namespace quovex::sdk {

// Items: search, delete, deprecate and restore. Mixed into the client.
template <typename Client>
class ItemApi {
  public:
    // The items matching the filters ("" filters nothing), as the service
    // sent them: qrefs are not validated here. Paging is asked for only when
    // a page size or a cursor is given; the other then defaults to 100 or "".
    // (Plain parameters rather than an options struct: GCC 12 destroys
    // aggregate temporaries inside a co_await twice.)
    QCoro::Task<PagedList<quovex::ItemResponse>> itemSearch(
        QString contextFilter, QString itemNameFilter, QString kindFilter,
        std::optional<int> pageSize = std::nullopt, std::optional<QString> cursor = std::nullopt,
        bool includeDeprecated = false);
    // The same search with every record turned into an Item of this client
    // while the answer is read, so a large listing never holds all of its
    // records at once. Needs the client to be owned by a std::shared_ptr; the
    // first bad qref fails the whole search with QrefValidationError.
    QCoro::Task<PagedList<Item>> itemSearchItems(QString contextFilter, QString itemNameFilter,
                                                 QString kindFilter,
                                                 std::optional<int> pageSize = std::nullopt,
                                                 std::optional<QString> cursor = std::nullopt,
                                                 bool includeDeprecated = false);
    // Done when no GrpcError is thrown; the status is not examined.
    QCoro::Task<quovex::StatusResponse> deleteItem(QString qref, bool force = false);
    // For items and revisions alike: true deprecates, false restores. Done
    // when no GrpcError is thrown; the status is not examined.
    QCoro::Task<quovex::StatusResponse> setDeprecated(QString qref, bool deprecated);

  private:
    QuovexClientBase& base() { return static_cast<Client&>(*this); }
};

}  // namespace quovex::sdk
