#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "quovex.pb.h"
#include "sdk/src/base_client.h"

namespace quovex::sdk {

// Lineage links. Mixed into the client.
template <typename Client>
class EdgeApi {
  public:
    // The links into and out of `qref`, with no type filter and no paging:
    // the whole answer.
    QCoro::Task<quovex::GetEdgesResponse> getEdges(QString qref);

  private:
    QuovexClientBase& base() { return static_cast<Client&>(*this); }
};

}  // namespace quovex::sdk
