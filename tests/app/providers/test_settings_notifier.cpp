/*
 * Checks how SettingsNotifier loads, changes and saves the plain settings in the preference file,
 * and how it pushes cache settings to the shared video thumbnail service. A load takes stored
 * values as they are, reads an unknown drag format as location, and falls back to every default
 * when one key has the wrong JSON type. Setters clamp or trim where their rows say; each save
 * writes the plain keys in a fixed order, with the optional keys after them. Reset, setters racing
 * a reset, changes made before the store opens, and a container dropped mid-save are each checked
 * against memory and against the file after a restart.
 */
#include <QtTest>

#include <functional>

#include "app/services/video_thumbnail_service.h"
#include "tests/app/providers/settings_fixture.h"

using namespace quovex::app;
using quovex::test::SettingsFixture;
using Json = nlohmann::ordered_json;

namespace {

using Action = std::function<void(SettingsNotifier&)>;
using Check = std::function<bool(const AppSettings&)>;

// The plain keys in the order every save writes them.
const QStringList PLAIN_KEYS_IN_SAVE_ORDER{
    "settings_default_list_view",    "settings_default_grid_zoom",
    "settings_auto_refresh_enabled", "settings_auto_refresh_interval",
    "settings_include_deprecated",   "settings_dark_theme",
    "settings_external_sharing",     "settings_share_message",
    "settings_keyboard_shortcuts",   "settings_max_cache_size",
    "settings_auto_clear_cache",     "settings_drag_drop_format",
    "settings_ui_font_scale"};

// A stored file in which every setting differs from its default.
Json everySettingStored() {
    // Includes an account value that is not JSON, a font scale outside the setter's range and a
    // foreign key, to show that loads keep values as stored and that saves keep keys they do not
    // own.
    return Json{{"settings_default_list_view", true},
                {"settings_default_grid_zoom", 0.25},
                {"settings_auto_refresh_enabled", true},
                {"settings_auto_refresh_interval", 0},
                {"settings_include_deprecated", true},
                {"settings_dark_theme", false},
                {"settings_anonymous_tenant_id", "acme"},
                {"settings_twitter_account", "{\"platform\":\"twitter\"}"},
                {"settings_linkedin_account", "{\"platform\":\"linkedin\"}"},
                {"settings_reddit_account", "not json at all"},
                {"settings_discord_account", "{\"platform\":\"discord\"}"},
                {"settings_external_sharing", false},
                {"settings_share_message", " Look! "},
                {"settings_keyboard_shortcuts", false},
                {"settings_max_cache_size", 42},
                {"settings_auto_clear_cache", true},
                {"settings_drag_drop_format", "qref"},
                {"settings_ui_font_scale", 2.5},
                {"unrelated_key", "kept"}};
}

// What a load of everySettingStored must yield, field for field and with no clamping; the foreign
// key has no field.
AppSettings everySettingLoaded() {
    return AppSettings(AppSettings::Fields{
        .defaultToListView = true,
        .defaultGridZoom = 0.25,
        .autoRefreshEnabled = true,
        .autoRefreshIntervalSeconds = 0,
        .includeDeprecated = true,
        .useDarkTheme = false,
        .anonymousTenantId = "acme",
        .twitterAccountJson = "{\"platform\":\"twitter\"}",
        .linkedInAccountJson = "{\"platform\":\"linkedin\"}",
        .redditAccountJson = "not json at all",
        .discordAccountJson = "{\"platform\":\"discord\"}",
        .enableExternalSharing = false,
        .defaultShareMessage = " Look! ",
        .keyboardShortcutsEnabled = false,
        .maxCacheSizeMb = 42,
        .autoClearCache = true,
        .dragDropFormat = DragDropFormat::qref,
        .uiFontScale = 2.5,
    });
}

// Keys in the object's own order; ordered_json keeps insertion order, which lets the save order be
// compared.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) {
        keys.append(QString::fromStdString(key));
    }
    return keys;
}

bool hasKey(const Json& object, const char* key) {
    return object.contains(key);
}

// Wraps a shared future in a coroutine task, the form the preferenceStoreProvider override
// returns, so the store arrives only when the test completes the future.
QCoro::Task<std::shared_ptr<quovex::platform::PreferenceStore>> storeWhenOpened(
    quovex::platform::SharedFuture<std::shared_ptr<quovex::platform::PreferenceStore>> future) {
    co_return co_await future;
}

}  // namespace

// Registered so data rows can carry a setter and its check.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Check)

class SettingsNotifierTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        // The service outlives every test: start each from values no test expects.
        videoThumbnailService().updateSettings(true, 7);
    }

    // Loading from a missing file gives the defaults, replaces init's 7 and true in the thumbnail
    // service with 500 and false, and creates no file.
    void anEmptyStoreLoadsTheDefaultsAndPushesThem() {
        SettingsFixture f;
        f.start();
        QVERIFY(f.settings() == AppSettings::defaults());
        QCOMPARE(videoThumbnailService().maxCacheSizeMb(), 500);
        QCOMPARE(videoThumbnailService().autoClearCache(), false);
        QVERIFY2(!QFile::exists(f.path()), "loading writes nothing");
    }

    // Every stored value that differs from its default arrives unchanged, and the cache values
    // reach the thumbnail service during the load.
    void storedValuesLoadAsTheyAreWithoutClamping() {
        SettingsFixture f;
        f.writeFile(everySettingStored());
        f.start();
        QVERIFY(f.settings() == everySettingLoaded());
        QCOMPARE(videoThumbnailService().maxCacheSizeMb(), 42);
        QCOMPARE(videoThumbnailService().autoClearCache(), true);
    }

    // Only the bare names qref and location select a format; anything else, the enum's qualified
    // text form included, loads as location while the other keys of the file still load.
    void aDragFormatThatNamesNoValueLoadsAsLocation_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("format");
        QTest::newRow("qref") << "qref" << int(DragDropFormat::qref);
        QTest::newRow("location") << "location" << int(DragDropFormat::location);
        QTest::newRow("unknown") << "url" << int(DragDropFormat::location);
        QTest::newRow("the text form") << "DragDropFormat.qref" << int(DragDropFormat::location);
    }
    void aDragFormatThatNamesNoValueLoadsAsLocation() {
        QFETCH(QString, stored);
        QFETCH(int, format);
        SettingsFixture f;
        f.writeFile(
            {{"settings_drag_drop_format", stored.toStdString()}, {"settings_dark_theme", false}});
        f.start();
        QCOMPARE(int(f.settings().dragDropFormat()), format);
        QCOMPARE(f.settings().useDarkTheme(), false);
    }

    // Each row breaks one key's type in an otherwise valid file, and the whole load then gives the
    // defaults, not only the broken key. For example, a whole number 1 is rejected for a double,
    // and 1.5 for an int.
    void aKeyOfTheWrongTypeEndsTheLoadWithTheDefaults_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("bool as text") << "settings_dark_theme"
                                      << "\"false\"";
        QTest::newRow("double as a whole number") << "settings_default_grid_zoom"
                                                  << "1";
        QTest::newRow("double as bool") << "settings_ui_font_scale"
                                        << "true";
        QTest::newRow("int as double") << "settings_auto_refresh_interval"
                                       << "1.5";
        // 8589934592 is 2^33, beyond a 32-bit int, so the load rejects it rather than narrowing
        // it.
        QTest::newRow("int beyond 32 bits") << "settings_max_cache_size"
                                            << "8589934592";
        QTest::newRow("text as number") << "settings_share_message"
                                        << "5";
        QTest::newRow("tenant as list") << "settings_anonymous_tenant_id"
                                        << "[\"acme\"]";
        QTest::newRow("account as object") << "settings_twitter_account"
                                           << "{\"platform\":\"x\"}";
        QTest::newRow("drag format as number") << "settings_drag_drop_format"
                                               << "1";
        // The font scale is the last setting key in the stored object, so a type check that
        // stopped early would miss it.
        QTest::newRow("last key") << "settings_ui_font_scale"
                                  << "\"1.0\"";
    }
    void aKeyOfTheWrongTypeEndsTheLoadWithTheDefaults() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        SettingsFixture f;
        Json stored = everySettingStored();
        // Assigning an existing key keeps its place in the ordered object.
        stored[key.toStdString()] = Json::parse(value.toStdString());
        f.writeFile(stored);
        f.start();
        QVERIFY(f.settings() == AppSettings::defaults());
    }

    // Rows give the setter, the key it writes, that key's expected JSON text and a check of the
    // in-memory value, which must also hold after a restart.
    void eachSetterChangesItsFieldAndItsKey_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Check>("check");
        auto row = [](const char* name, Action action, const char* key, const char* stored,
                      Check check) {
            QTest::newRow(name) << action << QString(key) << QString(stored) << check;
        };
        // Font scale is clamped to the range 0.8 to 1.2: 2.0 saves as 1.2 and 0.5 as 0.8.
        row(
            "font scale above the range", [](auto& n) { n.setUIFontScale(2.0); },
            "settings_ui_font_scale", "1.2", [](auto& s) { return s.uiFontScale() == 1.2; });
        row(
            "font scale below the range", [](auto& n) { n.setUIFontScale(0.5); },
            "settings_ui_font_scale", "0.8", [](auto& s) { return s.uiFontScale() == 0.8; });
        row(
            "font scale inside the range", [](auto& n) { n.setUIFontScale(1.1); },
            "settings_ui_font_scale", "1.1", [](auto& s) { return s.uiFontScale() == 1.1; });
        // Grid zoom is clamped to the range 0.0 to 1.0 and saved as a double even for whole
        // inputs, so -1 is written as 0.0, which the load's type check accepts.
        row(
            "grid zoom below the range", [](auto& n) { n.setDefaultGridZoom(-1); },
            "settings_default_grid_zoom", "0.0",
            [](auto& s) { return s.defaultGridZoom() == 0.0; });
        row(
            "grid zoom above the range", [](auto& n) { n.setDefaultGridZoom(3); },
            "settings_default_grid_zoom", "1.0",
            [](auto& s) { return s.defaultGridZoom() == 1.0; });
        row(
            "grid zoom inside the range", [](auto& n) { n.setDefaultGridZoom(0.3); },
            "settings_default_grid_zoom", "0.3",
            [](auto& s) { return s.defaultGridZoom() == 0.3; });
        row(
            "list view", [](auto& n) { n.setDefaultToListView(true); },
            "settings_default_list_view", "true", [](auto& s) { return s.defaultToListView(); });
        row(
            "include deprecated", [](auto& n) { n.setIncludeDeprecated(true); },
            "settings_include_deprecated", "true", [](auto& s) { return s.includeDeprecated(); });
        row(
            "dark theme", [](auto& n) { n.setDarkTheme(false); }, "settings_dark_theme", "false",
            [](auto& s) { return !s.useDarkTheme(); });
        row(
            "external sharing", [](auto& n) { n.setExternalSharing(false); },
            "settings_external_sharing", "false",
            [](auto& s) { return !s.enableExternalSharing(); });
        // The share message is saved verbatim, spaces and newline included, unlike the tenant id,
        // which is trimmed.
        row(
            "share message verbatim", [](auto& n) { n.setDefaultShareMessage("  Hi \n"); },
            "settings_share_message", "\"  Hi \\n\"",
            [](auto& s) { return s.defaultShareMessage() == "  Hi \n"; });
        row(
            "shortcuts", [](auto& n) { n.setKeyboardShortcutsEnabled(false); },
            "settings_keyboard_shortcuts", "false",
            [](auto& s) { return !s.keyboardShortcutsEnabled(); });
        row(
            "tenant trimmed", [](auto& n) { n.setAnonymousTenantId(QString("  acme \t")); },
            "settings_anonymous_tenant_id", "\"acme\"",
            [](auto& s) { return s.anonymousTenantId() == "acme"; });
        // Only the interval key is compared in the file; the enabled flag is checked in memory and
        // after the restart.
        row(
            "auto refresh with an interval", [](auto& n) { n.setAutoRefresh(true, 60); },
            "settings_auto_refresh_interval", "60",
            [](auto& s) { return s.autoRefreshEnabled() && s.autoRefreshIntervalSeconds() == 60; });
        // Cache settings take optional parts: setting one leaves the other at its current value,
        // here the defaults 500 and false.
        row(
            "cache size alone", [](auto& n) { n.setCacheSettings({.maxSizeMb = 200}); },
            "settings_max_cache_size", "200",
            [](auto& s) { return s.maxCacheSizeMb() == 200 && !s.autoClearCache(); });
        row(
            "cache clearing alone", [](auto& n) { n.setCacheSettings({.autoClear = true}); },
            "settings_auto_clear_cache", "true",
            [](auto& s) { return s.maxCacheSizeMb() == 500 && s.autoClearCache(); });
    }
    void eachSetterChangesItsFieldAndItsKey() {
        QFETCH(Action, action);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(Check, check);
        SettingsFixture f;
        f.start();
        action(f.notifier());
        QVERIFY(check(f.settings()));
        f.flush();
        // dump() gives compact JSON text, so numbers, booleans and quoted strings compare directly
        // with the row.
        QCOMPARE(QString::fromStdString(f.file().at(key.toStdString()).dump()), stored);
        f.restart();
        QVERIFY2(check(f.settings()), "read back after a restart");
    }

    // A save writes all thirteen plain keys even when only one changed, in a fixed order. Optional
    // keys follow, the tenant first and the accounts in their own order rather than the order they
    // were connected.
    void aSaveWritesTheKeysInItsOrder() {
        SettingsFixture f;
        f.start();
        f.notifier().setDarkTheme(false);
        f.flush();
        QCOMPARE(keysOf(f.file()), PLAIN_KEYS_IN_SAVE_ORDER);

        SettingsFixture g;
        g.start();
        g.notifier().setAnonymousTenantId(QString("acme"));
        g.notifier().connectRedditAccount("{\"platform\":\"reddit\"}");
        g.notifier().connectTwitterAccount("{\"platform\":\"twitter\"}");
        g.flush();
        const QStringList expected =
            PLAIN_KEYS_IN_SAVE_ORDER + QStringList{"settings_anonymous_tenant_id",
                                                   "settings_twitter_account",
                                                   "settings_reddit_account"};
        QCOMPARE(keysOf(g.file()), expected);
    }

    // A missing value, an empty string and whitespace-only text all clear the tenant id and remove
    // its key.
    void aBlankOrMissingTenantClearsItAndItsKey_data() {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << false << QString();
        QTest::newRow("empty") << true << QString("");
        QTest::newRow("blanks") << true << QString(" \t\n ");
    }
    void aBlankOrMissingTenantClearsItAndItsKey() {
        QFETCH(bool, given);
        QFETCH(QString, text);
        const std::optional<QString> tenant = given ? std::optional(text) : std::nullopt;
        SettingsFixture f;
        f.start();
        f.notifier().setAnonymousTenantId(QString("acme"));
        f.flush();
        QVERIFY(hasKey(f.file(), "settings_anonymous_tenant_id"));
        f.notifier().setAnonymousTenantId(tenant);
        QVERIFY(!f.settings().anonymousTenantId());
        f.flush();
        QVERIFY(!hasKey(f.file(), "settings_anonymous_tenant_id"));
        f.restart();
        QVERIFY(!f.settings().anonymousTenantId());
    }

    // Leaving out the interval keeps the stored one, while an explicit 0 is taken as given.
    void autoRefreshWithoutAnIntervalKeepsTheInterval() {
        SettingsFixture f;
        f.start();
        f.notifier().setAutoRefresh(true, 45);
        f.notifier().setAutoRefresh(false);
        QCOMPARE(f.settings().autoRefreshEnabled(), false);
        QCOMPARE(f.settings().autoRefreshIntervalSeconds(), 45);
        f.notifier().setAutoRefresh(true);
        QCOMPARE(f.settings().autoRefreshIntervalSeconds(), 45);
        f.notifier().setAutoRefresh(true, 0);
        QCOMPARE(f.settings().autoRefreshIntervalSeconds(), 0);
    }

    // The thumbnail service receives each cache change at once, without waiting for a save.
    void cacheSettingsArePushedAtOnce() {
        SettingsFixture f;
        f.start();
        f.notifier().setCacheSettings({.maxSizeMb = 200});
        QCOMPARE(videoThumbnailService().maxCacheSizeMb(), 200);
        QCOMPARE(videoThumbnailService().autoClearCache(), false);
        f.notifier().setCacheSettings({.autoClear = true});
        QCOMPARE(videoThumbnailService().maxCacheSizeMb(), 200);
        QCOMPARE(videoThumbnailService().autoClearCache(), true);
    }

    // Reset restores the defaults in memory and in the thumbnail service and removes every setting
    // key from the file, keeping only keys it does not own.
    void resetThenRestartGivesEveryDefault() {
        SettingsFixture f;
        f.writeFile(everySettingStored());
        f.start();
        f.notifier().setAutoRefresh(false, 90);
        quovex::test::awaitTask(f.notifier().resetToDefaults());
        QVERIFY(f.settings() == AppSettings::defaults());
        QCOMPARE(videoThumbnailService().maxCacheSizeMb(), 500);
        QCOMPARE(videoThumbnailService().autoClearCache(), false);
        f.flush();
        // Only the foreign key remains, so the save after a reset writes no default values at all.
        QCOMPARE(keysOf(f.file()), QStringList("unrelated_key"));
        f.restart();
        QVERIFY(f.settings() == AppSettings::defaults());
    }

    // A setter issued while a reset is pending is overwritten by the reset, and one issued after
    // it completes survives; memory and file must agree after the restart.
    void settersAroundAResetLeaveTheFileMatchingTheState() {
        SettingsFixture f;
        f.writeFile(everySettingStored());
        f.start();
        // Started but not awaited, so the next setter runs while the reset is still in progress.
        auto reset = f.notifier().resetToDefaults();
        // Replaced by the reset, in memory and on disk alike.
        f.notifier().setDarkTheme(false);
        quovex::test::awaitTask(std::move(reset));
        f.notifier().setUIFontScale(0.9);
        // Dark theme is back at its default; only the later font scale differs.
        const AppSettings expected = AppSettings::defaults().copyWith({.uiFontScale = 0.9});
        QVERIFY(f.settings() == expected);
        f.restart();
        QVERIFY(f.settings() == expected);
    }

    // The derived providers follow each setter at once.
    void derivedFlagsFollowTheSettings() {
        SettingsFixture f;
        f.writeFile({{"settings_default_list_view", true}});
        f.start();
        auto& c = f.container();
        QCOMPARE(c.read(defaultToListViewProvider), true);
        QCOMPARE(c.read(includeDeprecatedProvider), false);
        f.notifier().setIncludeDeprecated(true);
        f.notifier().setDefaultToListView(false);
        QCOMPARE(c.read(includeDeprecatedProvider), true);
        QCOMPARE(c.read(defaultToListViewProvider), false);
    }

    void readersSeeTheDefaultsUntilTheLoadAndEarlySavesWaitForIt() {
        // The load waits for the secure store too.
        SettingsFixture f(std::make_shared<quovex::test::DelayedSecureStore>());
        f.writeFile(everySettingStored());
        // Opened ahead of time but handed over only through opened, so the provider's load stays
        // blocked until complete is called.
        auto store = quovex::test::awaitTask(quovex::platform::PreferenceStore::open(f.path()));
        quovex::platform::Completer<std::shared_ptr<quovex::platform::PreferenceStore>> opened;
        quovex::platform::state::ProviderContainer container(
            std::vector<quovex::platform::state::Override>{
                preferenceStoreProvider.overrideWith(
                    [future = opened.future()](quovex::platform::state::Ref&) {
                        return storeWhenOpened(future);
                    }),
                secureStoreProvider.overrideWithValue(f.secure)});
        // Until the store arrives, readers get the defaults.
        QVERIFY(container.read(settingsProvider) == AppSettings::defaults());
        // A change before the load is replaced by the load, and its save must
        // not write defaults over the stored values.
        container.read(settingsProvider.notifier()).setDefaultShareMessage("early");
        quovex::platform::processPendingEvents();
        // The early change is visible in memory until the load lands.
        QVERIFY(container.read(settingsProvider).defaultShareMessage() == "early");
        opened.complete(store);
        // After the awaited save, the loaded values have replaced the early change.
        quovex::test::awaitTask(container.read(settingsProvider.notifier()).flush());
        QVERIFY(container.read(settingsProvider) == everySettingLoaded());
        Json expected = everySettingStored();
        // The file is identical to what was written, so the early save neither wrote defaults nor
        // dropped the foreign key or the non-JSON account text.
        QCOMPARE(QString::fromStdString(f.file().dump()), QString::fromStdString(expected.dump()));
    }

    // Dropping the container with changes unsaved must leave at most one key written and neither
    // changed value, and a fresh start then reads the old state.
    void destroyingTheContainerDuringASaveIsSafe() {
        SettingsFixture f;
        f.start();
        f.notifier().setDarkTheme(false);
        f.notifier().connectTwitterAccount("{\"platform\":\"twitter\",\"accessToken\":\"t\"}");
        f.dropWithoutFlush();
        // The write in flight (the save's first) finishes; the save stops there,
        // so nothing after it reaches the file, the account least of all.
        quovex::platform::processPendingEvents(20);
        const Json file = f.file();
        QVERIFY(file.size() <= 1);
        QVERIFY(!file.contains("settings_dark_theme"));
        QVERIFY(!file.contains("settings_twitter_account"));
        // A second start on the same fixture builds a new container over the same file.
        f.start();
        QCOMPARE(f.settings().useDarkTheme(), true);
        QVERIFY(!f.settings().twitterAccountJson());
    }
};

QTEST_GUILESS_MAIN(SettingsNotifierTest)
#include "test_settings_notifier.moc"
