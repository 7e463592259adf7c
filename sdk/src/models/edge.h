#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "quovex.pb.h"
#include "sdk/src/models/base.h"
#include "sdk/src/models/metadata_map.h"
#include "sdk/src/qref.h"

namespace quovex::sdk {

// A typed lineage link from a source to a target reference, copied from the
// wire Edge. Construction throws QrefValidationError for a bad qref, the
// source's first.
class Edge : public QuovexObject {
  public:
    Edge(const quovex::Edge& record, std::shared_ptr<QuovexClient> client);

    const Qref& sourceQref() const { return sourceQref_; }
    const Qref& targetQref() const { return targetQref_; }
    const QString& edgeType() const { return edgeType_; }
    const std::optional<QString>& createdAt() const { return createdAt_; }
    const QString& author() const { return author_; }
    const MetadataMap& metadata() const { return metadata_; }
    const QString& username() const { return username_; }

    // "Edge(<source uri> -[<edgeType>]-> <target uri>)"
    QString toString() const;

  private:
    Qref sourceQref_;
    Qref targetQref_;
    QString edgeType_;
    std::optional<QString> createdAt_;
    QString author_;
    MetadataMap metadata_;
    QString username_;
};

}  // namespace quovex::sdk
