#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "quovex.pb.h"
#include "sdk/src/models/base.h"
#include "sdk/src/models/metadata_map.h"
#include "sdk/src/qref.h"

namespace quovex::sdk {

// One file of a revision, copied from an ArtifactResponse. Construction
// throws QrefValidationError for a bad qref, the first of qref, revisionQref
// and (when sent) itemQref.
class Artifact : public QuovexObject {
  public:
    Artifact(const quovex::ArtifactResponse& record, std::shared_ptr<QuovexClient> client);

    const Qref& qref() const { return qref_; }
    const QString& name() const { return name_; }
    const QString& location() const { return location_; }
    const Qref& revisionQref() const { return revisionQref_; }
    // Absent when the service did not send one; one sent empty is refused.
    const std::optional<Qref>& itemQref() const { return itemQref_; }
    const std::optional<QString>& createdAt() const { return createdAt_; }
    const QString& author() const { return author_; }
    const MetadataMap& metadata() const { return metadata_; }
    bool deprecated() const { return deprecated_; }
    const QString& username() const { return username_; }

    // "Artifact(qref: '<uri>', location: '<location>')"
    QString toString() const;

  private:
    Qref qref_;
    QString name_;
    QString location_;
    Qref revisionQref_;
    std::optional<Qref> itemQref_;
    std::optional<QString> createdAt_;
    QString author_;
    MetadataMap metadata_;
    bool deprecated_;
    QString username_;
};

}  // namespace quovex::sdk
