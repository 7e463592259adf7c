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

    // Copies share the fields. There is no move: a moved-from item stays valid.
    Item(const Item&) = default;
    Item& operator=(const Item&) = default;

    const Qref& qref() const { return d_->qref; }
    const QString& name() const { return d_->name; }
    const QString& itemName() const { return d_->itemName; }
    const QString& kind() const { return d_->common->kind; }
    const std::optional<QString>& createdAt() const { return d_->createdAt; }
    const QString& author() const { return d_->common->author; }
    const MetadataMap& metadata() const { return d_->common->metadata; }
    bool deprecated() const { return d_->deprecated; }
    const QString& username() const { return d_->common->username; }

    QString projectName() const { return d_->qref.project(); }

    // Every revision of this item, in the service's order; one bad record
    // fails the whole list. The item need not outlive the task.
    QCoro::Task<std::vector<Revision>> getRevisions() const;

    // "Item(qref: '<uri>', name: '<name>')"
    QString toString() const;

  private:
    // What many items of a listing have alike, shared among them.
    struct Common {
        QString kind;
        QString author;
        QString username;
        MetadataMap metadata;
    };
    struct Fields {
        Qref qref;
        QString name;
        QString itemName;
        std::optional<QString> createdAt;
        bool deprecated;
        std::shared_ptr<const Common> common;
    };
    // Immutable and shared by copies: a listing's array of items stays small
    // while its rows are made from it.
    std::shared_ptr<const Fields> d_;

    // Records with more than this many bytes in common are not looked up.
    static constexpr std::size_t kMaxCommonKey = 512;
    static std::shared_ptr<const Common> common(const quovex::ItemResponse& record,
                                                detail::SharedTexts* texts);
};

}  // namespace quovex::sdk
