/*
 * Wires the application's listing providers to a local fake asset service so that benches can
 * drive it. The constructor opens a preference store at the given path and makes a client to the
 * service's host and port. withListing appends overrides for the client, preference and secure
 * store providers after any extra overrides passed in, and the container is built from that list.
 * A standing subscription keeps the projects provider watched for the object's lifetime. choose()
 * then selects project "demo" and spins a nested event loop until the paged items provider reports
 * a finished load of at least `count` items.
 */
#pragma once

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

#include "app/providers/client_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/selection_providers.h"
#include "app/providers/store_providers.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/state.h"
#include "quovex/quovex_client.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"

namespace quovex::test {

// The application's listing over `service`, its projects watched.
struct BenchListing {
    BenchListing(FakeAssetService& service, const QString& preferencesPath,
                 std::vector<platform::state::Override> more = {})
        : preferences(awaitTask(platform::PreferenceStore::open(preferencesPath))),
          client(std::make_shared<sdk::QuovexClient>(service.host(), service.port(), false)),
          container(withListing(std::move(more), client, preferences)),
          projectsWatch(container.listen(app::projectsProvider, [](const auto&, const auto&) {})) {}

    // Chooses project "demo"; returns once `count` items are published.
    void choose(int count) {
        QEventLoop loop;
        auto watch = container.listen(app::pagedItemsProvider,
                                      [&](const auto&, const app::PagedItemsState& next) {
                                          // An intermediate chunk that is still loading, or a
                                          // finished state with fewer items, leaves the loop
                                          // running.
                                          if (!next.isLoading() && next.items().size() >= count) {
                                              loop.quit();
                                          }
                                      });
        // The watch above is in place before the selection changes, so the states published after
        // it are seen.
        container.read(app::selectedProjectNameProvider.notifier()).setState(QString("demo"));
        // If the count is never reached, the loop still ends after 120,000 ms and choose returns
        // all the same.
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    static std::vector<platform::state::Override> withListing(
        std::vector<platform::state::Override> overrides,
        const std::shared_ptr<sdk::QuovexClient>& client,
        const std::shared_ptr<platform::PreferenceStore>& preferences) {
        overrides.push_back(app::quovexClientProvider.overrideWithValue(client));
        overrides.push_back(app::preferenceStoreProvider.overrideWithValue(preferences));
        overrides.push_back(app::secureStoreProvider.overrideWithValue(
            std::make_shared<platform::InMemorySecureStore>()));
        return overrides;
    }

    // The declaration order matters: members initialize in this order, and the container's
    // initializer passes `preferences` and `client` to withListing, so both must already be set.
    std::shared_ptr<platform::PreferenceStore> preferences;
    std::shared_ptr<sdk::QuovexClient> client;
    platform::state::ProviderContainer container;
    platform::state::ProviderSubscription projectsWatch;
};

}  // namespace quovex::test
