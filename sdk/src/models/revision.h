#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "quovex.pb.h"
#include "sdk/src/models/artifact.h"
#include "sdk/src/models/base.h"
#include "sdk/src/models/metadata_map.h"
#include "sdk/src/qref.h"

namespace quovex::sdk {

// One revision of an item, copied from a RevisionResponse. Construction
// throws QrefValidationError for a bad qref, the first of qref and itemQref.
class Revision : public QuovexObject {
  public:
    Revision(const quovex::RevisionResponse& record, std::shared_ptr<QuovexClient> client);

    const Qref& qref() const { return qref_; }
    const Qref& itemQref() const { return itemQref_; }
    int number() const { return number_; }
    bool latest() const { return latest_; }
    // A fresh copy on each call, in the service's order; const so that it
    // cannot be mistaken for the revision's own list.
    const QStringList tags() const { return QStringList(tags_); }
    const MetadataMap& metadata() const { return metadata_; }
    const std::optional<QString>& createdAt() const { return createdAt_; }
    const QString& author() const { return author_; }
    bool deprecated() const { return deprecated_; }
    bool published() const { return published_; }
    const QString& username() const { return username_; }
    // Absent when the service sent none or "".
    const std::optional<QString>& defaultArtifact() const { return defaultArtifact_; }

    // Every artifact of this revision, in the service's order; one bad
    // record fails the whole list. The revision need not outlive the task.
    QCoro::Task<std::vector<Artifact>> getArtifacts() const;

    // "Revision(qref: '<uri>', number: <number>)"
    QString toString() const;

  private:
    Qref qref_;
    Qref itemQref_;
    int number_;
    bool latest_;
    QStringList tags_;
    MetadataMap metadata_;
    std::optional<QString> createdAt_;
    QString author_;
    bool deprecated_;
    bool published_;
    QString username_;
    std::optional<QString> defaultArtifact_;
};

}  // namespace quovex::sdk
