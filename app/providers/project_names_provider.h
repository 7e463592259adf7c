#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

#include "platform/state/state.h"

namespace quovex::app {

// The preference key of the project names of the last non-empty fetch.
inline constexpr const char* PROJECT_NAMES_PREFERENCE_KEY = "quovex.projectNames.v1";

// The last project names known in this run.
inline const auto projectNamesMemoryCacheProvider = platform::state::StateProvider<QStringList>(
    [](platform::state::Ref&) { return QStringList(); }, "projectNamesMemoryCacheProvider");

namespace detail {
QCoro::Task<QStringList> evaluateProjectNames(platform::state::Ref& ref);
}  // namespace detail

// The names of the projects, in list order; until the first list arrives, and
// while the service answers none, the names stored by an earlier run.
inline const auto projectNamesProvider = platform::state::FutureProvider<QStringList>(
    [](platform::state::Ref& ref) { return detail::evaluateProjectNames(ref); },
    "projectNamesProvider");

}  // namespace quovex::app
