#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <stop_token>
#include <vector>

#include "quovex.pb.h"
#include "sdk/src/base_client.h"

namespace quovex::sdk {

// Artifacts (the files) of a revision. Mixed into the client.
template <typename Client>
class ArtifactApi {
  public:
    QCoro::Task<std::vector<quovex::ArtifactResponse>> getArtifacts(QString revisionQref,
                                                                    std::stop_token stop = {});

  private:
    QuovexClientBase& base() { return static_cast<Client&>(*this); }
};

}  // namespace quovex::sdk
