#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "quovex.pb.h"
#include "sdk/src/models/base.h"
#include "sdk/src/models/metadata_map.h"

namespace quovex::sdk {

// A space (a folder of items inside a project), copied from a SpaceResponse.
class Space : public QuovexObject {
  public:
    Space(const quovex::SpaceResponse& record, std::shared_ptr<QuovexClient> client);

    const QString& path() const { return path_; }
    const QString& name() const { return name_; }
    const QString& type() const { return type_; }
    const std::optional<QString>& createdAt() const { return createdAt_; }
    const QString& author() const { return author_; }
    const MetadataMap& metadata() const { return metadata_; }
    const QString& username() const { return username_; }

    // The spaces directly under this one. The space need not outlive the task.
    QCoro::Task<std::vector<Space>> getChildSpaces() const;

    // "Space(path: '<path>')"
    QString toString() const;

  private:
    QString path_;
    QString name_;
    QString type_;
    std::optional<QString> createdAt_;
    QString author_;
    MetadataMap metadata_;
    QString username_;
};

}  // namespace quovex::sdk
