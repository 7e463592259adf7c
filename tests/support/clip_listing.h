#pragma once

#include <memory>
#include <vector>

#include "app/providers/client_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "quovex/quovex_client.h"
#include "tests/support/await_task.h"
#include "tests/support/clip_tenant.h"
#include "tests/support/fake_asset_service.h"

namespace quovex::test {

// The grid's listing of the tenant's project in a container of its own, over
// a client of the fake asset service.
class ClipListing {
  public:
    // Serves `items`, makes the container (the client, the include-deprecated
    // setting and `overrides`) and loads the listing.
    void start(std::vector<ClipTenant::ItemSpec> items, bool includeDeprecated = false,
               std::vector<platform::state::Override> overrides = {}) {
        projects_ = {};
        container.reset();
        tenant.serve(std::move(items));
        client = std::make_shared<sdk::QuovexClient>(fake.host(), fake.port(), false);
        overrides.push_back(app::quovexClientProvider.overrideWithValue(client));
        overrides.push_back(app::includeDeprecatedProvider.overrideWithValue(includeDeprecated));
        container = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
        // Selected before the project list is first evaluated: a change while its
        // first fetch runs would fetch again, and the late answer re-evaluates
        // everything that waits for the selected project.
        container->read(app::selectedProjectNameProvider.notifier())
            .setState(QString(ClipTenant::kProject));
        // The project list re-evaluates only while something listens to it.
        projects_ = container->listen(app::projectsProvider, [](const auto&, const auto&) {});
        awaitTask(notifier().loadFirstPage(), std::chrono::seconds(60));
        fake.clearRecordings();
    }

    app::PagedItemsNotifier& notifier() {
        return container->read(app::pagedItemsProvider.notifier());
    }
    app::PagedItemsState state() { return container->read(app::pagedItemsProvider); }

    FakeAssetService fake;
    ClipTenant tenant{fake};
    std::shared_ptr<sdk::QuovexClient> client;
    std::unique_ptr<platform::state::ProviderContainer> container;

  private:
    platform::state::ProviderSubscription projects_;
};

}  // namespace quovex::test
