#pragma once

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/providers/auth_providers.h"
#include "app/providers/client_provider.h"
#include "app/providers/session_provider.h"
#include "app/providers/store_providers.h"
#include "app/services/tenant_discovery.h"
#include "platform/async/fake_clock.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "tests/support/await_task.h"
#include "tests/support/discovery_fixtures.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/fake_control_plane.h"

namespace quovex::test {

// A fresh discovery record whose region is served at `authority`.
inline nlohmann::ordered_json recordServedAt(const QString& authority,
                                             const QString& tenantId = QStringLiteral("studio")) {
    nlohmann::ordered_json record = freshDiscoveryRecord(tenantId);
    record["region"] = {{"region_code", "local"},
                        {"server_url", "http://" + authority.toStdString()},
                        {"grpc_authority", authority.toStdString()}};
    return record;
}

// The providers of the session over real local parts: a fake asset service
// and a fake control plane on loopback, preferences in a temporary file, an
// in-memory secure store and a fake clock. start() makes the container.
class SessionFixture {
  public:
    SessionFixture() {
        if (!controlPlane.listen()) {
            throw std::runtime_error("the fake control plane cannot listen");
        }
        store = awaitTask(platform::PreferenceStore::open(dir.filePath("preferences.json")));
        controlPlane.setDefaultAnswer({200, QByteArray::fromStdString(anonymousRecord().dump())});
    }

    ~SessionFixture() { stop(); }

    QString serviceAuthority() const { return QStringLiteral("127.0.0.1:%1").arg(service.port()); }
    // The record the control plane gives anonymous browsers: the fake service.
    nlohmann::ordered_json anonymousRecord() const { return recordServedAt(serviceAuthority()); }

    void setPreference(const QString& key, const QString& value) {
        awaitTask(store->setString(key, value));
    }
    void setPreference(const QString& key, const QStringList& value) {
        awaitTask(store->setStringList(key, value));
    }
    // The record a signed-in user's session finds in the preferences.
    void setCachedRecord(const nlohmann::ordered_json& record) {
        setPreference(QString::fromLatin1(app::DISCOVERY_RECORD_PREFERENCE_KEY),
                      QString::fromStdString(record.dump()));
    }

    // Signed out with Firebase disabled, browsing the anonymous tenant;
    // returns once the settings are loaded and the client is there.
    void startAnonymous(std::vector<platform::state::Override> more = {}) {
        setPreference(QStringLiteral("settings_anonymous_tenant_id"), QStringLiteral("studio"));
        more.push_back(app::firebaseEnabledProvider.overrideWithValue(false));
        start(std::move(more));
        awaitTask(container_->read(app::settingsProvider.notifier()).flush());
        awaitClient();
    }

    void start(std::vector<platform::state::Override> overrides) {
        overrides.push_back(app::preferenceStoreProvider.overrideWithValue(store));
        overrides.push_back(app::secureStoreProvider.overrideWithValue(
            std::make_shared<platform::InMemorySecureStore>()));
        overrides.push_back(platform::state::clockProvider.overrideWithValue(&clock));
        const QString url = controlPlane.baseUrl();
        platform::FakeClock* fake = &clock;
        overrides.push_back(
            app::controlPlaneServiceProvider.overrideWith([url, fake](platform::state::Ref&) {
                return std::make_shared<app::ControlPlaneService>(
                    app::ControlPlaneService::Options{.controlPlaneUrl = url, .clock = fake});
            }));
        container_ = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
    }

    void stop() {
        clientWatch_.close();
        if (container_) {
            awaitTask(container_->read(app::settingsProvider.notifier()).flush());
        }
        container_.reset();
    }

    platform::state::ProviderContainer& container() { return *container_; }

    // Keeps the client provider evaluated and waits until it holds a client.
    std::shared_ptr<sdk::QuovexClient> awaitClient() {
        if (clientWatch_.isClosed()) {
            clientWatch_ =
                container_->listen(app::quovexClientProvider, [](const auto&, const auto&) {});
        }
        std::shared_ptr<sdk::QuovexClient> client;
        waitUntil([&] {
            const auto value = container_->read(app::quovexClientProvider);
            client = value.hasValue() && !value.isLoading() ? *value.valueOrNull() : nullptr;
            return client != nullptr;
        });
        return client;
    }

    FakeAssetService service;
    FakeControlPlane controlPlane;
    platform::FakeClock clock{QDateTime::currentDateTimeUtc()};
    QTemporaryDir dir;
    std::shared_ptr<platform::PreferenceStore> store;

  private:
    std::unique_ptr<platform::state::ProviderContainer> container_;
    platform::state::ProviderSubscription clientWatch_;
};

}  // namespace quovex::test
