#pragma once

#include <QList>

#include <memory>
#include <vector>

#include "app/models/media_item.h"
#include "app/providers/auth_providers.h"
#include "app/providers/client_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/settings_provider.h"
#include "app/providers/store_providers.h"
#include "platform/async/event_loop.h"
#include "platform/async/fake_clock.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/state/clock_provider.h"
#include "platform/state/state.h"
#include "sdk/include/quovex/quovex_client.h"
#include "tests/support/fake_asset_service.h"

namespace quovex::test {

// What the views are given in place of the sign-in state and the filtered listing.
inline const auto shownTilesProvider = platform::state::StateProvider<QList<app::MediaItem>>(
    [](platform::state::Ref&) { return QList<app::MediaItem>(); }, "shownTilesProvider");
inline const auto mayBrowseProvider = platform::state::StateProvider<bool>(
    [](platform::state::Ref&) { return true; }, "mayBrowseProvider");

// A container for the grid's views: a client of a fake asset service, a fake
// clock, and the sign-in flag and the shown tiles set by the test.
class GridFixture {
  public:
    explicit GridFixture(bool scriptedTiles = true, bool withClient = true)
        : client(withClient
                     ? std::make_shared<sdk::QuovexClient>(service.host(), service.port(), false)
                     : nullptr) {
        std::vector<platform::state::Override> overrides{
            app::canBrowseProvider.overrideWith(
                [](platform::state::Ref& ref) { return ref.watch(mayBrowseProvider); }),
            app::quovexClientProvider.overrideWithValue(client),
            platform::state::clockProvider.overrideWithValue(&clock),
        };
        if (scriptedTiles) {
            overrides.push_back(app::quovexMediaItemsProvider.overrideWith(
                [](platform::state::Ref& ref) { return ref.watch(shownTilesProvider); }));
        }
        container = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
    }

    void showTiles(QList<app::MediaItem> tiles) {
        container->read(shownTilesProvider.notifier()).setState(std::move(tiles));
        platform::processPendingEvents();
    }

    FakeAssetService service;
    std::shared_ptr<sdk::QuovexClient> client;
    platform::FakeClock clock;
    std::unique_ptr<platform::state::ProviderContainer> container;
};

}  // namespace quovex::test
