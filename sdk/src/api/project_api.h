#pragma once

#include <qcoro/qcorotask.h>

#include <vector>

#include "quovex.pb.h"
#include "sdk/src/base_client.h"

namespace quovex::sdk {

// Projects of the tenant. Mixed into the client (Client derives from
// QuovexClientBase and from this).
template <typename Client>
class ProjectApi {
  public:
    // The projects in the service's order.
    QCoro::Task<std::vector<quovex::ProjectResponse>> getProjects();

  private:
    QuovexClientBase& base() { return static_cast<Client&>(*this); }
};

}  // namespace quovex::sdk
