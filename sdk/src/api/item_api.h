#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

#include "quovex.pb.h"
#include "sdk/src/base_client.h"
#include "sdk/src/models/paged_list.h"

namespace quovex::sdk {

// The named arguments of ItemApi::itemSearch. Paging is asked for only when
// a page size or a cursor is given; the other then defaults to 100 or "".
struct ItemSearchOptions {
    std::optional<int> pageSize;
    std::optional<QString> cursor;
    bool includeDeprecated = false;
};

// Items: search, delete, deprecate and restore. Mixed into the client.
template <typename Client>
class ItemApi {
  public:
    // The items matching the filters ("" filters nothing), as the service
    // sent them: qrefs are not validated here.
    QCoro::Task<PagedList<quovex::ItemResponse>> itemSearch(QString contextFilter,
                                                            QString itemNameFilter,
                                                            QString kindFilter,
                                                            ItemSearchOptions options = {});
    // Done when no GrpcError is thrown; the status is not examined.
    QCoro::Task<quovex::StatusResponse> deleteItem(QString qref, bool force = false);
    // For items and revisions alike: true deprecates, false restores. Done
    // when no GrpcError is thrown; the status is not examined.
    QCoro::Task<quovex::StatusResponse> setDeprecated(QString qref, bool deprecated);

  private:
    QuovexClientBase& base() { return static_cast<Client&>(*this); }
};

}  // namespace quovex::sdk
