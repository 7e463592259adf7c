#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "quovex.pb.h"
#include "sdk/src/models/base.h"
#include "sdk/src/models/metadata_map.h"
#include "sdk/src/models/revision.h"
#include "sdk/src/models/shared_texts.h"
#include "sdk/src/qref.h"

namespace quovex::sdk {

// An item (a named asset of one kind in a space), copied from an
// ItemResponse. Construction throws QrefValidationError for a bad qref.
class Item : public QuovexObject {
  public:
    Item(const quovex::ItemResponse& record, std::shared_ptr<QuovexClient> client);
    // The same, with the texts that repeat across a listing (kind, author,
    // user name, metadata keys and short values) shared through `texts`.
    Item(const quovex::ItemResponse& record, std::shared_ptr<QuovexClient> client,
         detail::SharedTexts* texts);

    const Qref& qref() const { return qref_; }
    const QString& name() const { return name_; }
    const QString& itemName() const { return itemName_; }
    const QString& kind() const { return kind_; }
    const std::optional<QString>& createdAt() const { return createdAt_; }
    const QString& author() const { return author_; }
    const MetadataMap& metadata() const { return metadata_; }
    bool deprecated() const { return deprecated_; }
    const QString& username() const { return username_; }

    QString projectName() const { return qref_.project(); }

    // Every revision of this item, in the service's order; one bad record
    // fails the whole list. The item need not outlive the task.
    QCoro::Task<std::vector<Revision>> getRevisions() const;

    // "Item(qref: '<uri>', name: '<name>')"
    QString toString() const;

  private:
    Qref qref_;
    QString name_;
    QString itemName_;
    QString kind_;
    std::optional<QString> createdAt_;
    QString author_;
    MetadataMap metadata_;
    bool deprecated_;
    QString username_;
};

}  // namespace quovex::sdk
