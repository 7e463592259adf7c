/*
 * Tests the AppSettings record: its default values, `copyWith`, which builds a changed copy from a
 * set of optional field changes, the clear flags that empty optional fields, and the mapping
 * between drag-and-drop formats and their stored names. `Change` and `Check` are std::function
 * types placed in QtTest data columns, so each row pairs an edit with a predicate run on its
 * result. Every edit starts from `everyFieldSet()`, in which each field differs from its default.
 * That lets a test tell a field that was carried over apart from one that was reset.
 */
#include <QtTest>

#include <functional>

#include "app/models/app_settings.h"

using namespace quovex::app;

namespace {

using Change = std::function<AppSettings(const AppSettings&)>;
using Check = std::function<bool(const AppSettings&)>;

// A record that differs from the defaults in every field.
AppSettings everyFieldSet() {
    // C++20 designated initializers must follow the declaration order of `AppSettings::Fields`, so
    // this list mirrors that order.
    return AppSettings(AppSettings::Fields{
        .defaultToListView = true,
        .defaultGridZoom = 0.25,
        .autoRefreshEnabled = true,
        .autoRefreshIntervalSeconds = 60,
        .includeDeprecated = true,
        .useDarkTheme = false,
        .anonymousTenantId = "acme",
        .twitterAccountJson = "{\"platform\":\"twitter\"}",
        .linkedInAccountJson = "{\"platform\":\"linkedin\"}",
        .redditAccountJson = "{\"platform\":\"reddit\"}",
        .discordAccountJson = "{\"platform\":\"discord\"}",
        .enableExternalSharing = false,
        .defaultShareMessage = "Look",
        .keyboardShortcutsEnabled = false,
        .maxCacheSizeMb = 200,
        .autoClearCache = true,
        .dragDropFormat = DragDropFormat::qref,
        .uiFontScale = 1.1,
    });
}

}  // namespace

// QtTest columns only hold types known to the meta-type system; without these declarations
// `addColumn<Change>` and `QFETCH` would not compile.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Check)

class AppSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    // The tenant and the four account texts are optional and empty by default. The last check
    // shows that a default-constructed record equals `defaults()`.
    void defaultsAreTheTable() {
        const AppSettings& d = AppSettings::defaults();
        QCOMPARE(d.defaultToListView(), false);
        QCOMPARE(d.defaultGridZoom(), 0.5);
        QCOMPARE(d.autoRefreshEnabled(), false);
        QCOMPARE(d.autoRefreshIntervalSeconds(), 300);
        QCOMPARE(d.includeDeprecated(), false);
        QCOMPARE(d.useDarkTheme(), true);
        QVERIFY(!d.anonymousTenantId());
        QVERIFY(!d.twitterAccountJson());
        QVERIFY(!d.linkedInAccountJson());
        QVERIFY(!d.redditAccountJson());
        QVERIFY(!d.discordAccountJson());
        QCOMPARE(d.enableExternalSharing(), true);
        QCOMPARE(d.defaultShareMessage(), QString("Check out this asset!"));
        QCOMPARE(d.keyboardShortcutsEnabled(), true);
        QCOMPARE(d.maxCacheSizeMb(), 500);
        QCOMPARE(d.autoClearCache(), false);
        QCOMPARE(d.dragDropFormat(), DragDropFormat::location);
        QCOMPARE(d.uiFontScale(), 1.0);
        QVERIFY(AppSettings() == d);
    }

    void copyWithChangesOnlyWhatItIsGiven_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Check>("check");
        // An empty change set must yield a copy equal to its source.
        QTest::newRow("nothing") << Change([](const AppSettings& s) {
            return s.copyWith({});
        }) << Check([](const AppSettings& s) { return s == everyFieldSet(); });
        QTest::newRow("one bool") << Change([](const AppSettings& s) {
            return s.copyWith({.useDarkTheme = true});
        }) << Check([](const AppSettings& s) {
            // Setting useDarkTheme back to false must restore the exact start record, which proves
            // the first copy changed that field and nothing else.
            return s.useDarkTheme() && s.copyWith({.useDarkTheme = false}) == everyFieldSet();
        });
        QTest::newRow("numbers") << Change([](const AppSettings& s) {
            return s.copyWith({.defaultGridZoom = 0.9, .maxCacheSizeMb = 1000, .uiFontScale = 0.8});
        }) << Check([](const AppSettings& s) {
            return s.defaultGridZoom() == 0.9 && s.maxCacheSizeMb() == 1000 &&
                   s.uiFontScale() == 0.8 && s.autoRefreshIntervalSeconds() == 60;
        });
        QTest::newRow("texts") << Change([](const AppSettings& s) {
            // An empty share message is applied as a value and is not taken as "no change".
            return s.copyWith({.anonymousTenantId = "other", .defaultShareMessage = ""});
        }) << Check([](const AppSettings& s) {
            return s.anonymousTenantId() == "other" && s.defaultShareMessage().isEmpty() &&
                   s.twitterAccountJson() == everyFieldSet().twitterAccountJson();
        });
        QTest::newRow("account value") << Change([](const AppSettings& s) {
            return s.copyWith({.linkedInAccountJson = "{}"});
        }) << Check([](const AppSettings& s) {
            return s.linkedInAccountJson() == "{}" &&
                   s.redditAccountJson() == everyFieldSet().redditAccountJson();
        });
    }
    void copyWithChangesOnlyWhatItIsGiven() {
        QFETCH(Change, change);
        QFETCH(Check, check);
        QVERIFY(check(change(everyFieldSet())));
    }

    // Each clear flag empties its optional field even when the same call also supplies a new value
    // for that field.
    void aClearFlagWinsOverAValue_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Check>("check");
        QTest::newRow("tenant") << Change([](const AppSettings& s) {
            return s.copyWith({.anonymousTenantId = "new", .clearAnonymousTenant = true});
        }) << Check([](const AppSettings& s) { return !s.anonymousTenantId(); });
        QTest::newRow("twitter") << Change([](const AppSettings& s) {
            return s.copyWith({.twitterAccountJson = "{\"new\":true}", .clearTwitter = true});
        }) << Check([](const AppSettings& s) { return !s.twitterAccountJson(); });
        QTest::newRow("linkedin") << Change([](const AppSettings& s) {
            return s.copyWith({.linkedInAccountJson = "{}", .clearLinkedIn = true});
        }) << Check([](const AppSettings& s) { return !s.linkedInAccountJson(); });
        QTest::newRow("reddit") << Change([](const AppSettings& s) {
            return s.copyWith({.redditAccountJson = "{}", .clearReddit = true});
        }) << Check([](const AppSettings& s) { return !s.redditAccountJson(); });
        // A clear flag with no value touches only its own field; the other optional texts in the
        // start record stay set.
        QTest::newRow("flag alone clears only its field")
            << Change([](const AppSettings& s) { return s.copyWith({.clearTwitter = true}); })
            << Check([](const AppSettings& s) {
                   return !s.twitterAccountJson() && s.linkedInAccountJson() &&
                          s.redditAccountJson() && s.anonymousTenantId() && s.discordAccountJson();
               });
    }
    void aClearFlagWinsOverAValue() {
        QFETCH(Change, change);
        QFETCH(Check, check);
        QVERIFY(check(change(everyFieldSet())));
    }

    // The change set gives no value for the Discord account or the drag format; both must still
    // come across from the source alongside the other edits and clears.
    void discordAndDragFormatAreAlwaysCarriedOver() {
        const AppSettings changed = everyFieldSet().copyWith(
            {.defaultToListView = false, .clearTwitter = true, .clearReddit = true});
        QCOMPARE(changed.discordAccountJson(), everyFieldSet().discordAccountJson());
        QCOMPARE(changed.dragDropFormat(), DragDropFormat::qref);
    }

    // Name lookup is an exact, case-sensitive match on the bare name. Anything else falls back to
    // location, including the prefixed text form and the empty string.
    void dragDropFormatNames_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("format");
        QTest::newRow("location") << "location" << int(DragDropFormat::location);
        QTest::newRow("qref") << "qref" << int(DragDropFormat::qref);
        QTest::newRow("unknown name") << "url" << int(DragDropFormat::location);
        QTest::newRow("text form is not a name")
            << "DragDropFormat.qref" << int(DragDropFormat::location);
        QTest::newRow("case matters") << "QREF" << int(DragDropFormat::location);
        QTest::newRow("empty") << "" << int(DragDropFormat::location);
    }
    void dragDropFormatNames() {
        QFETCH(QString, stored);
        QFETCH(int, format);
        QCOMPARE(int(dragDropFormatFromName(stored)), format);
    }

    void dragDropFormatTextForms() {
        // A missing stored name also falls back to location. dragDropFormatName gives the bare
        // name, while dragDropFormatText adds the `DragDropFormat.` prefix. The values list runs
        // from location to qref.
        QCOMPARE(int(dragDropFormatFromName(std::nullopt)), int(DragDropFormat::location));
        QCOMPARE(dragDropFormatName(DragDropFormat::qref), QString("qref"));
        QCOMPARE(dragDropFormatText(DragDropFormat::location), QString("DragDropFormat.location"));
        QCOMPARE(dragDropFormatText(DragDropFormat::qref), QString("DragDropFormat.qref"));
        QCOMPARE(dragDropFormatValues.front(), DragDropFormat::location);
        QCOMPARE(dragDropFormatValues.back(), DragDropFormat::qref);
    }
};

QTEST_GUILESS_MAIN(AppSettingsTest)
#include "test_app_settings.moc"
