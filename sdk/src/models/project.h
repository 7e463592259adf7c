#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "quovex.pb.h"
#include "sdk/src/models/base.h"
#include "sdk/src/models/item.h"
#include "sdk/src/models/paged_list.h"
#include "sdk/src/models/space.h"

namespace quovex::sdk {

// The named arguments of Project::getItems. Empty filters filter nothing;
// paging is asked for only when a page size or a cursor is given.
struct GetItemsOptions {
    QString kindFilter;
    QString nameFilter;
    std::optional<int> pageSize;
    std::optional<QString> cursor;
    bool includeDeprecated = false;
};

// A project of the tenant, copied from a ProjectResponse.
class Project : public QuovexObject {
  public:
    Project(const quovex::ProjectResponse& record, std::shared_ptr<QuovexClient> client);

    const QString& projectId() const { return projectId_; }
    const QString& name() const { return name_; }
    const QString& description() const { return description_; }
    const std::optional<QString>& createdAt() const { return createdAt_; }
    const std::optional<QString>& updatedAt() const { return updatedAt_; }
    bool deprecated() const { return deprecated_; }
    bool allowPublic() const { return allowPublic_; }

    // One item search in this project; the page keeps the search's cursor
    // and total count. The project need not outlive the task.
    QCoro::Task<PagedList<Item>> getItems(GetItemsOptions options = {}) const;
    // The spaces directly under "/" + name.
    QCoro::Task<std::vector<Space>> getSpaces() const;

    // "Project(name: '<name>', id: '<projectId>')"
    QString toString() const;

  private:
    QString projectId_;
    QString name_;
    QString description_;
    std::optional<QString> createdAt_;
    std::optional<QString> updatedAt_;
    bool deprecated_;
    bool allowPublic_;
};

}  // namespace quovex::sdk
