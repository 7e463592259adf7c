/*
 * Resolves the project names for the names provider. It watches the project list, seeds the in-run
 * memory cache from the names stored by an earlier run, and, once the service answers, keeps the
 * answer's names both in memory and in the preference store.
 */
#include "app/providers/project_names_provider.h"

#include "app/providers/projects_provider.h"
#include "app/providers/store_providers.h"
#include "platform/prefs/preference_store.h"

namespace quovex::app::detail {

namespace {

void remember(platform::state::Ref& ref, const QStringList& names) {
    ref.read(projectNamesMemoryCacheProvider.notifier()).setState(names);
}

}  // namespace

QCoro::Task<QStringList> evaluateProjectNames(platform::state::Ref& ref) {
    const auto projects = ref.watch(projectsProvider);
    const std::shared_ptr<platform::PreferenceStore> store =
        co_await ref.read(preferenceStoreProvider.future());
    const QString key = QString::fromLatin1(PROJECT_NAMES_PREFERENCE_KEY);
    const QStringList stored = store->getStringList(key).value_or(QStringList());
    // The memory cache is seeded only while it is still empty, so names set earlier in this run
    // are not replaced by older stored ones.
    if (ref.read(projectNamesMemoryCacheProvider).isEmpty() && !stored.isEmpty()) {
        remember(ref, stored);
    }

    const QList<sdk::Project>* list = projects.valueOrNull();
    // With no list yet, or an empty list while names are stored, the stored names stand, so an
    // empty answer never overwrites them.
    if (!list || (list->isEmpty() && !stored.isEmpty())) {
        if (!stored.isEmpty()) {
            remember(ref, stored);
        }
        co_return stored;
    }
    QStringList names;
    names.reserve(list->size());
    for (const sdk::Project& project : *list) {
        names.append(project.name());
    }
    remember(ref, names);
    co_await store->setStringList(key, names);
    co_return names;
}

}  // namespace quovex::app::detail
