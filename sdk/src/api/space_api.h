#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <vector>

#include "quovex.pb.h"
#include "sdk/src/base_client.h"

namespace quovex::sdk {

// Spaces: the folders of a project. Mixed into the client.
template <typename Client>
class SpaceApi {
  public:
    // `pathOrQref` is a space path ("/project/a") or a qref.
    QCoro::Task<quovex::SpaceResponse> getSpace(QString pathOrQref);
    // The spaces under `parentPath`, in one answer (no paging).
    QCoro::Task<std::vector<quovex::SpaceResponse>> getChildSpaces(QString parentPath,
                                                                   bool recursive = false);

  private:
    QuovexClientBase& base() { return static_cast<Client&>(*this); }
};

}  // namespace quovex::sdk
