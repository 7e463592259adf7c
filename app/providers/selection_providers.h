#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "platform/state/state.h"

namespace quovex::app {

// Where the user is: the selected project by name, and the names of the
// spaces below it, outermost first (empty: the project's root). Written by the
// header, the breadcrumb bar and the list view; not saved between runs.
inline const auto selectedProjectNameProvider =
    platform::state::StateProvider<std::optional<QString>>(
        [](platform::state::Ref&) { return std::optional<QString>(); },
        "selectedProjectNameProvider");

inline const auto selectedSpacePathProvider = platform::state::StateProvider<QStringList>(
    [](platform::state::Ref&) { return QStringList(); }, "selectedSpacePathProvider");

// Cleared whenever a project is chosen; nothing reads it.
inline const auto selectedSpaceNameProvider =
    platform::state::StateProvider<std::optional<QString>>(
        [](platform::state::Ref&) { return std::optional<QString>(); },
        "selectedSpaceNameProvider");

}  // namespace quovex::app
