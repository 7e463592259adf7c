/*
 * Sets up a provider container for view tests: the caller's overrides are kept and the base ones
 * appended, namely a preference store opened in the temporary directory, an in-memory secure store
 * and the fixture's fake clock. HOME points at that directory from construction until destruction.
 */
#include "tests/support/view_fixture.h"

#include "app/providers/store_providers.h"
#include "platform/async/event_loop.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "tests/support/await_task.h"

namespace quovex::test {

ViewFixture::ViewFixture(std::vector<platform::state::Override> overrides)
    : previousHome_(qgetenv("HOME")) {
    qputenv("HOME", dir_.path().toUtf8());
    for (platform::state::Override& o : baseOverrides()) {
        overrides.push_back(std::move(o));
    }
    container_ = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
}

ViewFixture::~ViewFixture() {
    // The container is released before HOME is restored, and pending events are processed in
    // between.
    container_.reset();
    platform::processPendingEvents();
    qputenv("HOME", previousHome_);
}

std::vector<platform::state::Override> ViewFixture::baseOverrides() {
    auto store = awaitTask(platform::PreferenceStore::open(dir_.filePath("preferences.json")));
    return {app::preferenceStoreProvider.overrideWithValue(store),
            app::secureStoreProvider.overrideWithValue(
                std::make_shared<platform::InMemorySecureStore>()),
            platform::state::clockProvider.overrideWithValue(&clock)};
}

}  // namespace quovex::test
