#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/providers/settings_provider.h"
#include "app/providers/store_providers.h"
#include "platform/async/event_loop.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/preference_store.h"
#include "tests/support/await_task.h"

namespace quovex::test {

// A secure store whose every operation completes a turn of the event loop
// later, as a desktop keychain does.
class DelayedSecureStore : public platform::InMemorySecureStore {
  public:
    QCoro::Task<void> write(QString name, QString value) override {
        co_await platform::yieldToEventLoop();
        co_await platform::InMemorySecureStore::write(name, value);
    }
    QCoro::Task<std::optional<QString>> read(QString name) override {
        co_await platform::yieldToEventLoop();
        co_return co_await platform::InMemorySecureStore::read(name);
    }
    QCoro::Task<void> remove(QString name) override {
        co_await platform::yieldToEventLoop();
        co_await platform::InMemorySecureStore::remove(name);
    }
};

// A settings notifier over a real preference file in a temporary directory
// and an in-memory secure store; restart() opens both anew, as a new run would.
class SettingsFixture {
  public:
    using Json = nlohmann::ordered_json;

    explicit SettingsFixture(std::shared_ptr<platform::InMemorySecureStore> secure =
                                 std::make_shared<platform::InMemorySecureStore>())
        : secure(std::move(secure)) {}

    ~SettingsFixture() { stop(); }

    // Creates the notifier and waits for its load.
    void start() {
        store = awaitTask(platform::PreferenceStore::open(path()));
        container_ = std::make_unique<platform::state::ProviderContainer>(
            std::vector<platform::state::Override>{
                app::preferenceStoreProvider.overrideWithValue(store),
                app::secureStoreProvider.overrideWithValue(secure)});
        flush();
    }

    // Waits for every pending load, save and reset.
    void flush() { awaitTask(notifier().flush()); }

    void stop() {
        if (container_) {
            flush();
        }
        container_.reset();
        store.reset();
    }

    // Destroys the notifier with whatever it was doing still in flight.
    void dropWithoutFlush() {
        container_.reset();
        store.reset();
    }

    void restart() {
        stop();
        start();
    }

    app::SettingsNotifier& notifier() { return container_->read(app::settingsProvider.notifier()); }
    app::AppSettings settings() { return container_->read(app::settingsProvider); }
    platform::state::ProviderContainer& container() { return *container_; }

    // Writes the preference file as an earlier run would have left it.
    void writeFile(const Json& values) {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(values.dump(2)));
    }

    QByteArray fileBytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The preference file as it is on disk.
    Json file() const {
        const QByteArray bytes = fileBytes();
        return bytes.isEmpty() ? Json::object() : Json::parse(bytes.toStdString());
    }

    QString path() const { return dir_.filePath("config/preferences.json"); }

    std::shared_ptr<platform::InMemorySecureStore> secure;
    std::shared_ptr<platform::PreferenceStore> store;

  private:
    QTemporaryDir dir_;
    std::unique_ptr<platform::state::ProviderContainer> container_;
};

}  // namespace quovex::test
