/*
 * Sets up a provider container for list view tests in which the listing, the items failure and the
 * browse permission come from three plain state providers that a test can set. The constructor
 * adds its overrides after any the caller passes. It always routes canBrowseProvider to
 * mayBrowseListProvider, and when scripted it also routes the entries and failure providers to
 * their scripted counterparts. It then points the clock provider at the fixture's fake clock and
 * selects a project. show writes the scripted entries and drains pending events so watchers see
 * them. listItem and listSpace build entries with defaults filled in.
 */
#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/models/list_view_models.h"
#include "app/providers/auth_providers.h"
#include "app/providers/list_view_entries_provider.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/providers/selection_providers.h"
#include "platform/async/event_loop.h"
#include "platform/async/fake_clock.h"
#include "platform/state/clock_provider.h"
#include "platform/state/state.h"

namespace quovex::test {

// What the list is given in place of the listing and the sign-in state.
inline const auto scriptedEntriesProvider =
    platform::state::StateProvider<QList<app::ListViewEntry>>(
        [](platform::state::Ref&) { return QList<app::ListViewEntry>(); },
        "scriptedEntriesProvider");
// Starts with no value; the scripted override of listViewItemsFailureProvider passes whatever it
// holds straight through.
inline const auto scriptedItemsFailureProvider =
    platform::state::StateProvider<std::optional<QString>>(
        [](platform::state::Ref&) { return std::optional<QString>(); },
        "scriptedItemsFailureProvider");
// Starts true. canBrowseProvider is overridden to watch it in every fixture, scripted or not.
inline const auto mayBrowseListProvider = platform::state::StateProvider<bool>(
    [](platform::state::Ref&) { return true; }, "mayBrowseListProvider");

inline app::ItemListEntry listItem(const QString& name, app::ItemListEntry::Fields fields = {}) {
    if (fields.qref.isEmpty()) {
        fields.qref = QStringLiteral("qref://demo/s/%1.image").arg(name);
    }
    fields.itemName = name;
    if (fields.kind.isEmpty()) {
        fields.kind = QStringLiteral("image");
    }
    return app::ItemListEntry(std::move(fields));
}

// path always wins. An empty name becomes the last non-empty section of path, so "a/b/" gives "b".
inline app::SpaceListEntry listSpace(const QString& path, app::SpaceListEntry::Fields fields = {}) {
    fields.path = path;
    if (fields.name.isEmpty()) {
        fields.name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    }
    return app::SpaceListEntry(std::move(fields));
}

// A container for the list view whose entries and items failure the test sets (unless
// `scripted` is false, or `overrides` give them); the project "demo" is
// selected and the clock stands at 12 June 2024, 10:00 UTC.
class ListFixture {
  public:
    // With scripted false the real entries and failure providers stay in place, so a test can
    // supply its own through overrides.
    explicit ListFixture(std::vector<platform::state::Override> overrides = {},
                         bool scripted = true) {
        overrides.push_back(app::canBrowseProvider.overrideWith(
            [](platform::state::Ref& ref) { return ref.watch(mayBrowseListProvider); }));
        if (scripted) {
            overrides.push_back(app::listViewEntriesProvider.overrideWith(
                [](platform::state::Ref& ref) -> QCoro::Task<QList<app::ListViewEntry>> {
                    co_return ref.watch(scriptedEntriesProvider);
                }));
            overrides.push_back(app::listViewItemsFailureProvider.overrideWith(
                [](platform::state::Ref& ref) { return ref.watch(scriptedItemsFailureProvider); }));
        }
        // clock is declared before container, so it is already constructed here and is destroyed
        // only after the container that holds its address.
        overrides.push_back(platform::state::clockProvider.overrideWithValue(&clock));
        container = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
        // Done only after the container exists, since the notifier is read through it with all
        // overrides installed.
        container->read(app::selectedProjectNameProvider.notifier())
            .setState(QStringLiteral("demo"));
    }

    // Only takes effect when scripted is true, because otherwise nothing watches
    // scriptedEntriesProvider. Draining events lets the overriding coroutine and its watchers
    // finish before the test looks.
    void show(QList<app::ListViewEntry> entries) {
        container->read(scriptedEntriesProvider.notifier()).setState(std::move(entries));
        platform::processPendingEvents();
    }

    // Each item is wrapped as an ItemEntry, in order, so the list shows items only and no spaces.
    void show(const QList<app::ItemListEntry>& items) {
        QList<app::ListViewEntry> entries;
        for (const app::ItemListEntry& item : items) {
            entries.append(app::ItemEntry{item});
        }
        show(entries);
    }

    app::ListViewSelection selection() {
        return container->read(app::listViewSelectionNotifierProvider);
    }

    platform::FakeClock clock{QDateTime(QDate(2024, 6, 12), QTime(10, 0), Qt::UTC)};
    std::unique_ptr<platform::state::ProviderContainer> container;
};

}  // namespace quovex::test
