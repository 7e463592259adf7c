#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <stop_token>
#include <vector>

#include "quovex.pb.h"
#include "sdk/src/base_client.h"

namespace quovex::sdk {

class Revision;

// Revisions of an item. Mixed into the client.
template <typename Client>
class RevisionApi {
  public:
    // Every revision of the item, in one answer (no paging).
    QCoro::Task<std::vector<quovex::RevisionResponse>> getRevisions(QString itemQref,
                                                                    std::stop_token stop = {});
    // The same revisions as objects, made where the answer is decoded: a
    // large answer's texts are never converted on the caller's thread.
    QCoro::Task<std::vector<Revision>> getRevisionObjects(QString itemQref);
    // Also writes five debug lines about the answer to standard output.
    QCoro::Task<quovex::RevisionResponse> getRevision(QString qref);
    // The same revision as an object, made where the answer is decoded, with
    // the same debug lines.
    QCoro::Task<Revision> getRevisionObject(QString qref);
    // Done when no GrpcError is thrown; the status is not examined.
    QCoro::Task<quovex::StatusResponse> deleteRevision(QString qref, bool force = false);

  private:
    QuovexClientBase& base() { return static_cast<Client&>(*this); }
};

}  // namespace quovex::sdk
