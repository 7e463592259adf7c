#pragma once

#include <QString>
#include <QStringList>

#include "quovex.pb.h"

namespace quovex::test {

// A GetProjects answer listing projects of these names.
inline quovex::GetProjectsResponse projectsNamed(const QStringList& names) {
    quovex::GetProjectsResponse response;
    for (const QString& name : names) {
        quovex::ProjectResponse* project = response.add_projects();
        project->set_project_id(("id-" + name).toStdString());
        project->set_name(name.toStdString());
    }
    return response;
}

}  // namespace quovex::test
