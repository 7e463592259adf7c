#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <stop_token>

#include "quovex.pb.h"
#include "sdk/src/base_client.h"

namespace quovex::sdk {

// Lineage links. Mixed into the client.
template <typename Client>
class EdgeApi {
  public:
    // The links into and out of `qref`, with no type filter and no paging:
    // the whole answer. A requested `stop` gives the call up (CallOptions).
    QCoro::Task<quovex::GetEdgesResponse> getEdges(QString qref, std::stop_token stop = {});

  private:
    QuovexClientBase& base() { return static_cast<Client&>(*this); }
};

}  // namespace quovex::sdk
