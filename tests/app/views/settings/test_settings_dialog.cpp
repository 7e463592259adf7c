// The settings dialog: its frame, and each section's cards against real providers.
#include <QtTest>

#include <QtTest/qtestspontaneevent.h>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWheelEvent>

#include "app/models/discovery_record.h"
#include "app/providers/auth_providers.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/session_provider.h"
#include "app/providers/settings_provider.h"
#include "app/services/video_thumbnail_service.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/floating_message.h"
#include "app/views/common/window_overlay.h"
#include "app/views/settings/settings_dialog.h"
#include "app/views/settings/settings_dialog_cards.h"
#include "app/views/settings/settings_dialog_sections.h"
#include "platform/async/event_loop.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/prefs/preference_store.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_control_plane.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::processPendingEvents;
using quovex::platform::identity::User;
using quovex::platform::identity::UserInfo;
using quovex::test::awaitTask;
using quovex::test::waitUntil;

namespace {

// Builds a signed-in User around a fresh UserSession whose uid is always "uid-1"; name and e-mail
// may each be absent, and the user is unverified unless `verified` is passed.
User userWith(std::optional<QString> name, std::optional<QString> email, bool verified = false) {
    auto session = std::make_shared<quovex::platform::identity::detail::UserSession>();
    session->info = UserInfo{QStringLiteral("uid-1"), std::move(email), std::move(name),
                             std::nullopt, verified};
    return User(session);
}

DiscoveryRecord recordOf(const QString& tenant) {
    return DiscoveryRecord({.tenantId = tenant,
                            .region = RegionRouting({.regionCode = QStringLiteral("eu-west"),
                                                     .serverUrl = QStringLiteral("https://eu.q")}),
                            .cacheControl = CacheControl({})});
}

// Signed in as `user` with `session` (none: no session).
std::vector<quovex::platform::state::Override> signedIn(
    User user, std::optional<std::optional<DiscoveryRecord>> record) {
    // The user override is always present; only the session override varies.
    std::vector<quovex::platform::state::Override> overrides{
        currentUserProvider.overrideWithValue(std::optional<User>(user))};
    // `record` is two optionals deep: outer empty gives a session provider holding no session,
    // outer set with inner empty gives a session with no discovery record, and both set give a
    // full session. The rows of signedInAccountShowsTheProfileAndSession use all three.
    overrides.push_back(quovexSessionProvider.overrideWithValue(
        record ? quovex::platform::state::AsyncValue<std::optional<QuovexSession>>::data(
                     QuovexSession(user, *record))
               : quovex::platform::state::AsyncValue<std::optional<QuovexSession>>::data(
                     std::nullopt)));
    return overrides;
}

// A window with the dialog open over it.
struct Opened {
    // The fixture, as the first member, is built from `overrides` first; the window is shown and
    // settled before the dialog opens, so the dialog is placed against a laid-out window of
    // `size`.
    explicit Opened(std::vector<quovex::platform::state::Override> overrides = {},
                    QSize size = QSize(1000, 760))
        : fixture(std::move(overrides)) {
        window.resize(size);
        window.show();
        settle();
        showSettingsDialog(fixture.container(), &window);
        settle();
    }

    // Looked up afresh on each call, so it turns null once the dialog is closed and deleted, which
    // theDialogCloses relies on.
    SettingsDialog* dialog() { return window.findChild<SettingsDialog*>(); }
    template <class T = QWidget>
    T* find(const QString& name) {
        // Returns nullptr when no dialog is open, and otherwise the first descendant of the dialog
        // with that object name.
        return dialog() ? dialog()->findChild<T*>(name) : nullptr;
    }
    bool shown(const QString& name) {
        QWidget* widget = find(name);
        // Judged against the dialog, not the screen: isVisibleTo asks whether the widget would
        // show whenever the dialog does, so a hidden card or row counts as not shown.
        return widget && widget->isVisibleTo(dialog());
    }
    void select(int index) {
        // settle follows so the section being left is deleted before the test looks again.
        dialog()->selectSection(index);
        settle();
    }
    // Runs pending events, then delivers posted DeferredDelete events explicitly, so widgets
    // scheduled with deleteLater are gone before the next check and QPointer values to them read
    // null.
    void settle() {
        processPendingEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Each call reads the current AppSettings from the fixture's container, so it reflects every
    // write made so far.
    AppSettings settings() { return fixture.container().read(settingsProvider); }
    SettingsNotifier& notifier() { return fixture.container().read(settingsProvider.notifier()); }
    // The row of a card whose title is `title`.
    SettingRow* row(const QString& title) {
        // Returns the first SettingRow in findChildren order whose title matches, or nullptr when
        // there is none.
        for (SettingRow* candidate : dialog()->findChildren<SettingRow*>()) {
            if (candidate->title() == title) {
                return candidate;
            }
        }
        return nullptr;
    }
    QPushButton* button(const QString& name) { return find<QPushButton>(name); }
    // Titles of the current section's cards that are visible to the dialog, in findChildren order;
    // each such card must hold a QLabel named settingsCardTitle.
    QStringList cardTitles() {
        QStringList titles;
        for (auto* card : dialog()->section()->findChildren<SettingsCard*>()) {
            if (card->isVisibleTo(dialog())) {
                titles << card->findChild<QLabel*>(QStringLiteral("settingsCardTitle"))->text();
            }
        }
        return titles;
    }

    // Declared first and so destroyed last: the window, declared last, goes before the container
    // that its dialog was opened with.
    quovex::test::ViewFixture fixture;
    // The tests read copiedTexts and openedUrls from here, and set its version and buildNumber for
    // the About section.
    quovex::platform::RecordingDesktop desktop;
    QWidget window;
};

// Clicks the middle of `widget`; a null widget fails the check and leaves the helper before any
// click.
void click(QWidget* widget) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

}  // namespace

// Each slot opens its own window and dialog; the text scale, the theme and the thumbnail service
// are set globally, so slots that change them put them back before they end.
class SettingsDialogTest : public QObject {
    Q_OBJECT
  private slots:
    // Every slot starts in the dark theme.
    void init() { QuovexTheme::apply(QuovexTheme::darkTheme()); }
    void cleanup() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Any overlay still alive once deferred deletions have run fails the slot that left it.
        QCOMPARE(WindowOverlay::liveCount(), 0);
    }

    void theDialogTakesItsShareOfTheWindow_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("expected");
        // Each expected rect is centred: for 800 x 600 the 600 x 480 dialog sits at ((800 − 600) /
        // 2, (600 − 480) / 2) = (100, 60). In all three rows the dialog takes 80% of the window's
        // height.
        QTest::newRow("800 x 600") << QSize(800, 600) << QRect(100, 60, 600, 480);
        // Here the width is 900 of 2000, so x = (2000 − 900) / 2 = 550 and y = (1000 − 800) / 2 =
        // 100.
        QTest::newRow("2000 x 1000") << QSize(2000, 1000) << QRect(550, 100, 900, 800);
        QTest::newRow("1200 x 900") << QSize(1200, 900) << QRect(240, 90, 720, 720);
    }

    // Besides its geometry, a fresh dialog starts on section 0, whose title is Account.
    void theDialogTakesItsShareOfTheWindow() {
        QFETCH(QSize, window);
        QFETCH(QRect, expected);
        Opened opened({}, window);
        QVERIFY(opened.dialog());
        QCOMPARE(opened.dialog()->geometry(), expected);
        QCOMPARE(opened.dialog()->selectedIndex(), 0);
        QCOMPARE(opened.find<QLabel>("settingsSectionTitle")->text(), QStringLiteral("Account"));
    }

    void aSecondOpeningWhileOpenDoesNothing() {
        Opened opened;
        // A second showSettingsDialog over the same window must leave one dialog and one overlay.
        showSettingsDialog(opened.fixture.container(), &opened.window);
        opened.settle();
        QCOMPARE(opened.window.findChildren<SettingsDialog*>().size(), 1);
        QCOMPARE(WindowOverlay::liveCount(), 1);
        WindowOverlay::of(opened.dialog())->dismiss();
        opened.settle();
    }

    void theDialogCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("barrier") << "barrier";
    }

    void theDialogCloses() {
        QFETCH(QString, how);
        Opened opened;
        QVERIFY(WindowOverlay::isOpenOver(&opened.window));
        // "button" clicks the close button, "escape" sends Escape to the focused widget or, when
        // none has focus, to the dialog, and "barrier" clicks the overlay itself at (5, 5), away
        // from the centred dialog.
        if (how == "button") {
            click(opened.find("settingsCloseButton"));
        } else if (how == "escape") {
            QTest::keyClick(
                QApplication::focusWidget() ? QApplication::focusWidget() : opened.dialog(),
                Qt::Key_Escape);
        } else {
            QTest::mouseClick(WindowOverlay::of(opened.dialog()), Qt::LeftButton, {}, QPoint(5, 5));
        }
        opened.settle();
        QVERIFY(!WindowOverlay::isOpenOver(&opened.window));
        // The overlay is gone and, after settle's deferred deletions, so is the dialog.
        QVERIFY(!opened.dialog());
    }

    void theRailSwitchesSectionsAndStartsOnAccount() {
        Opened opened;
        // A QPointer to the Account section turns null once that widget is deleted.
        QPointer<QWidget> account = opened.dialog()->section();
        click(opened.find("settingsNavigation4"));
        opened.settle();
        QCOMPARE(opened.dialog()->selectedIndex(), 4);
        QCOMPARE(opened.find<QLabel>("settingsSectionTitle")->text(), QStringLiteral("Storage"));
        // The section left is gone, with its field and state.
        QVERIFY(!account);
        click(opened.find("settingsNavigation2"));
        opened.settle();
        // Sections are named settingsSection followed by their index, as the rail's entries are
        // named settingsNavigation followed by theirs.
        QCOMPARE(opened.dialog()->section()->objectName(), QStringLiteral("settingsSection2"));
        QCOMPARE(opened.find<QLabel>("settingsSectionTitle")->text(), QStringLiteral("Sharing"));
        WindowOverlay::of(opened.dialog())->dismiss();
        opened.settle();
        // Reopened after closing, the dialog starts on Account again: the last section is not
        // kept.
        showSettingsDialog(opened.fixture.container(), &opened.window);
        opened.settle();
        QCOMPARE(opened.dialog()->selectedIndex(), 0);
        WindowOverlay::of(opened.dialog())->dismiss();
        opened.settle();
    }

    void signedOutAccountOffersTheAnonymousTenant() {
        Opened opened;
        // Signed out, a message takes the avatar's place and only the profile and public-projects
        // cards show.
        QVERIFY(opened.shown("notSignedInMessage"));
        QVERIFY(!opened.shown("avatarPlaceholder"));
        QCOMPARE(opened.cardTitles(), (QStringList{"User Profile", "Browse Public Projects"}));
        // No clear button while the tenant is empty.
        QVERIFY(!opened.shown("tenantClearButton"));
    }

    void signedInAccountShowsTheProfileAndSession_data() {
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("organisation");
        // The organisation values are the visible InfoRows in findChildren order: none without a
        // session, the placeholders Default, Unknown, Unknown for a session without a record, and
        // the recordOf values with one.
        QTest::newRow("no session")
            << false << false << QStringList{"User Profile", "Session"} << QStringList{};
        QTest::newRow("session without record")
            << true << false << QStringList{"User Profile", "Organization", "Session"}
            << QStringList{"Default", "Unknown", "Unknown"};
        QTest::newRow("session with record")
            << true << true << QStringList{"User Profile", "Organization", "Session"}
            << QStringList{"studio-9", "https://eu.q", "eu-west"};
    }

    void signedInAccountShowsTheProfileAndSession() {
        QFETCH(bool, hasSession);
        QFETCH(bool, hasRecord);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, organisation);
        // No name is given, so the profile name must read the fallback "User"; `verified` makes
        // the emailVerified mark show.
        const User user = userWith(std::nullopt, QStringLiteral("bea@example.com"), true);
        std::optional<std::optional<DiscoveryRecord>> record;
        if (hasSession) {
            // With hasSession false `record` stays empty, meaning no session at all; otherwise the
            // inner optional says whether discovery gave a record.
            record = hasRecord ? std::optional<DiscoveryRecord>(recordOf("studio-9"))
                               : std::optional<DiscoveryRecord>();
        }
        Opened opened(signedIn(user, record));
        QCOMPARE(opened.cardTitles(), cards);
        QVERIFY(!opened.shown("notSignedInMessage"));
        QCOMPARE(opened.find<ElidedLabel>("profileName")->text(), QStringLiteral("User"));
        QCOMPARE(opened.find<ElidedLabel>("profileEmail")->text(),
                 QStringLiteral("bea@example.com"));
        QVERIFY(opened.shown("emailVerified"));
        QStringList values;
        for (InfoRow* row : opened.dialog()->findChildren<InfoRow*>()) {
            if (row->isVisibleTo(opened.dialog())) {
                values << row->value();
            }
        }
        QCOMPARE(values, organisation);
    }

    // A discovery that failed is said with "Try again", never as a default
    // tenant on an unknown server; once it answers, the organization shows.
    void aFailedDiscoveryIsSaidAndTriedAgain() {
        const User user = userWith(std::nullopt, QStringLiteral("bea@example.com"), true);
        std::vector<quovex::platform::state::Override> overrides{
            currentUserProvider.overrideWithValue(std::optional<User>(user))};
        // The session provider watches quovexRefreshTriggerProvider: while it reads 0 the session
        // carries the error "HTTP 500" and no record, at any other value it carries the studio-9
        // record. The retry below passes only if it changes that trigger.
        overrides.push_back(quovexSessionProvider.overrideWith(
            [user](quovex::platform::state::Ref& ref) -> QCoro::Task<std::optional<QuovexSession>> {
                if (ref.watch(quovexRefreshTriggerProvider) == 0) {
                    co_return QuovexSession(user, std::nullopt, QStringLiteral("HTTP 500"));
                }
                co_return QuovexSession(user, recordOf("studio-9"));
            }));
        Opened opened(std::move(overrides));
        const auto shownValues = [&] {
            QStringList values;
            for (InfoRow* row : opened.dialog()->findChildren<InfoRow*>()) {
                if (row->isVisibleTo(opened.dialog())) {
                    values << row->value();
                }
            }
            return values;
        };
        QVERIFY(opened.shown("organizationFailure"));
        auto* failure = opened.find<FailureView>("organizationFailure");
        QCOMPARE(failure->text(), QStringLiteral("Could not read your organization: HTTP 500"));
        // While the failure shows, no InfoRow is visible: neither tenant, server nor region falls
        // back to a default.
        QCOMPARE(shownValues(), QStringList());
        // The loop ends on dark, the theme the next slot starts from.
        for (const bool dark : {false, true}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            opened.settle();
            quovex::test::saveScreenshot(
                &opened.window, QString("settings-account-failure-") + (dark ? "dark" : "light"));
        }
        // Try again is clicked directly; the new session arrives asynchronously, hence the wait.
        failure->retryButton()->click();
        QVERIFY(waitUntil([&] { return !opened.shown("organizationFailure"); }));
        QCOMPARE(shownValues(), (QStringList{"studio-9", "https://eu.q", "eu-west"}));
    }

    void avatarInitial_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("initial");
        using Text = std::optional<QString>;
        // A name wins and is upper-cased: "ada" gives "A".
        QTest::newRow("name") << Text("ada") << Text("x@y") << "A";
        // An empty name still counts as a name: the e-mail is not used and the fallback "U" comes
        // instead.
        QTest::newRow("empty name, not the e-mail") << Text("") << Text("bob@y") << "U";
        QTest::newRow("no name: e-mail") << Text() << Text("bob@y") << "B";
        QTest::newRow("nothing") << Text() << Text() << "U";
        QTest::newRow("empty e-mail") << Text() << Text("") << "U";
        // Upper-casing keeps the accent, "é" giving "É", and an astral character is kept whole
        // rather than split into halves of its surrogate pair.
        QTest::newRow("accented") << Text("élise") << Text() << "É";
        QTest::newRow("astral") << Text("𝒜bc") << Text() << "𝒜";
    }

    void avatarInitial() {
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, initial);
        QCOMPARE(getAvatarInitial(name, email), initial);
    }

    void theTenantIsStoredTrimmedAndCleared() {
        Opened opened;
        auto* field = opened.find<QLineEdit>("tenantIdField");
        QVERIFY(field);
        // Typed with blanks on both sides; the stored tenant is trimmed.
        QTest::keyClicks(field, QStringLiteral("  my-studio  "));
        opened.settle();
        QCOMPARE(opened.settings().anonymousTenantId(), QStringLiteral("my-studio"));
        // The field keeps what was typed.
        QCOMPARE(field->text(), QStringLiteral("  my-studio  "));
        QVERIFY(opened.shown("tenantClearButton"));
        // Selecting all and deleting sets the tenant back to none and hides the clear button.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        opened.settle();
        QCOMPARE(opened.settings().anonymousTenantId(), std::nullopt);
        QVERIFY(!opened.shown("tenantClearButton"));
        // After the flush, a fresh PreferenceStore on the fixture's preferences.json shows the key
        // removed, not kept with an empty value.
        awaitTask(opened.notifier().flush());
        auto store = awaitTask(
            quovex::platform::PreferenceStore::open(opened.fixture.path("preferences.json")));
        QVERIFY(!store->contains(QStringLiteral("settings_anonymous_tenant_id")));
    }

    void clearEmptiesTheFieldAndTheTenant() {
        Opened opened;
        auto* field = opened.find<QLineEdit>("tenantIdField");
        QTest::keyClicks(field, QStringLiteral("demo"));
        opened.settle();
        // The button empties both the field and the stored tenant.
        click(opened.find("tenantClearButton"));
        opened.settle();
        QCOMPARE(field->text(), QString());
        QCOMPARE(opened.settings().anonymousTenantId(), std::nullopt);
        QVERIFY(!opened.shown("tenantClearButton"));
    }

    void oddTenantTextsAreStoredAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("stored");
        // Only text that trims to nothing is stored as no tenant; anything else, path-like,
        // accented, with a tab or 10,000 characters long, is kept exactly as typed.
        QTest::newRow("blanks only") << "   " << std::optional<QString>();
        QTest::newRow("path-like") << "../x?y#z" << std::optional<QString>("../x?y#z");
        QTest::newRow("accent") << "é" << std::optional<QString>("é");
        QTest::newRow("tab inside") << "a\tb" << std::optional<QString>("a\tb");
        QTest::newRow("10,000 characters")
            << QString(10000, 'x') << std::optional<QString>(QString(10000, 'x'));
    }

    void oddTenantTextsAreStoredAsTyped() {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, stored);
        Opened opened;
        auto* field = opened.find<QLineEdit>("tenantIdField");
        // A paste: one edit of the whole text.
        field->insert(typed);
        // textEdited is emitted by hand with the whole text, so the field's edit handler runs once
        // with it.
        emit field->textEdited(field->text());
        opened.settle();
        QCOMPARE(opened.settings().anonymousTenantId(), stored);
    }

    void theTenantIdIsCopiedOnClick() {
        const User user = userWith(QStringLiteral("Ada"), std::nullopt);
        Opened opened(signedIn(user, std::optional<DiscoveryRecord>(recordOf("studio-9"))));
        InfoRow* tenant = nullptr;
        for (InfoRow* row : opened.dialog()->findChildren<InfoRow*>()) {
            // Every InfoRow is copyable just when its label is Tenant ID, so exactly that row is
            // found.
            QCOMPARE(row->isCopyable(), row->label() == QStringLiteral("Tenant ID"));
            if (row->isCopyable()) {
                tenant = row;
            }
        }
        click(tenant);
        // The click copies the tenant id through the recording desktop and shows a floating
        // message.
        QCOMPARE(opened.desktop.copiedTexts, QStringList{"studio-9"});
        QCOMPARE(floatingMessageText(&opened.window), QStringLiteral("Tenant ID copied"));
        // The message is timed by the fixture's clock: advancing it 1 s removes the message
        // without any real waiting.
        opened.fixture.clock.advance(1s);
        QCOMPARE(floatingMessageText(&opened.window), std::nullopt);
    }

    void signOutClosesTheDialog() {
        const User user = userWith(QStringLiteral("Ada"), std::nullopt);
        Opened opened(signedIn(user, std::nullopt));
        click(opened.button("signOutButton"));
        // Signing out finishes asynchronously, so the overlay's closing is waited for.
        QVERIFY(waitUntil([&] { return !WindowOverlay::isOpenOver(&opened.window); }));
        opened.settle();
    }

    void preferencesReachTheirReaders_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        // Each row pairs a switch's object name with the AppSettings field it writes.
        QTest::newRow("Default to List View") << "defaultListViewSwitch"
                                              << "defaultToListView";
        QTest::newRow("Include Deprecated") << "includeDeprecatedSwitch"
                                            << "includeDeprecated";
        QTest::newRow("Enable Auto-Refresh") << "autoRefreshSwitch"
                                             << "autoRefreshEnabled";
        QTest::newRow("Dark Theme") << "darkThemeSwitch"
                                    << "useDarkTheme";
    }

    void preferencesReachTheirReaders() {
        QFETCH(QString, control);
        QFETCH(QString, key);
        Opened opened;
        opened.select(1);
        // Maps the row's key to its field; any key not matched earlier falls through to
        // useDarkTheme.
        const auto value = [&](const AppSettings& s) {
            const AppSettings::Fields& f = s.fields();
            if (key == "defaultToListView")
                return f.defaultToListView;
            if (key == "includeDeprecated")
                return f.includeDeprecated;
            if (key == "autoRefreshEnabled")
                return f.autoRefreshEnabled;
            return f.useDarkTheme;
        };
        const bool before = value(opened.settings());
        auto* toggle = opened.find<SettingsSwitch>(control);
        // The switch starts at the stored value, and one click flips both.
        QCOMPARE(toggle->isChecked(), before);
        click(toggle);
        opened.settle();
        QCOMPARE(value(opened.settings()), !before);
        QCOMPARE(toggle->isChecked(), !before);
        // Written through: a new container on the same store reads it.
        awaitTask(opened.notifier().flush());
        // A second container built from the fixture's base overrides reads the same store; its
        // flush is awaited before it is read.
        quovex::platform::state::ProviderContainer again(opened.fixture.baseOverrides());
        awaitTask(again.read(settingsProvider.notifier()).flush());
        QCOMPARE(value(again.read(settingsProvider)), !before);
        // Flipping Dark Theme may have left another theme on, so dark is applied again.
        QuovexTheme::apply(QuovexTheme::darkTheme());
    }

    void theIntervalRowFollowsAutoRefresh() {
        Opened opened;
        opened.select(1);
        // Auto-refresh starts off, so the interval row is hidden until the switch is clicked.
        QVERIFY(!opened.shown("refreshIntervalRow"));
        click(opened.find("autoRefreshSwitch"));
        opened.settle();
        QVERIFY(opened.shown("refreshIntervalRow"));
        auto* interval = opened.find<QComboBox>("refreshIntervalDropdown");
        // The default interval shows as 5m, the fourth of five choices.
        QCOMPARE(interval->currentText(), QStringLiteral("5m"));
        QStringList labels;
        for (int k = 0; k < interval->count(); ++k) {
            labels << interval->itemText(k);
        }
        QCOMPARE(labels, (QStringList{"Real-time", "60s", "120s", "5m", "10m"}));
        // activated is emitted as a choice from the list would emit it; index 0, Real-time, is
        // stored as 0 seconds.
        emit interval->activated(0);
        opened.settle();
        QCOMPARE(opened.settings().autoRefreshIntervalSeconds(), 0);
        QVERIFY(opened.settings().autoRefreshEnabled());
        // Turning auto-refresh off hides the row but keeps the interval; turning it on again shows
        // Real-time, not the 5m default.
        click(opened.find("autoRefreshSwitch"));
        opened.settle();
        QVERIFY(!opened.shown("refreshIntervalRow"));
        QCOMPARE(opened.settings().autoRefreshIntervalSeconds(), 0);
        click(opened.find("autoRefreshSwitch"));
        opened.settle();
        QCOMPARE(interval->currentText(), QStringLiteral("Real-time"));
    }

    // The wheel over a control the user has not chosen scrolls the section; a
    // chosen (focused) control takes it.
    void theWheelScrollsPastUnfocusedControls_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("control");
        QTest::newRow("Default Zoom Level") << 1 << "defaultZoomSlider";
        QTest::newRow("Refresh Interval") << 1 << "refreshIntervalDropdown";
        QTest::newRow("UI Font Size") << 1 << "fontScaleSlider";
        QTest::newRow("Maximum Cache Size") << 4 << "maxCacheSizeDropdown";
    }
    void theWheelScrollsPastUnfocusedControls() {
        QFETCH(int, section);
        QFETCH(QString, control);
        // 800 x 600 leaves the section taller than the scroller, so it can scroll; auto-refresh
        // with 300 s makes the interval row, and so its drop-down, visible.
        Opened opened({}, QSize(800, 600));
        opened.notifier().setAutoRefresh(true, 300);
        opened.select(section);
        auto* scroller = opened.find<QScrollArea>("settingsScroller");
        QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
        QWidget* target = opened.find(control);
        QVERIFY(target);
        // StrongFocus takes focus by tab or click but not by wheel, so the wheel below does not
        // give the control focus.
        QVERIFY(!target->hasFocus());
        QCOMPARE(target->focusPolicy(), Qt::StrongFocus);
        const AppSettings before = opened.settings();
        // Three notches of −120, each a scroll downwards, are sent one at a time, each followed by
        // settle.
        for (int notch = 0; notch < 3; ++notch) {
            const QPointF centre = QRectF(target->rect()).center();
            QWheelEvent wheel(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // As from the window system (sendEvent would clear the mark): only
            // such a wheel travels on to the parents.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            // notify delivers straight to the target and keeps the spontaneous mark.
            qApp->notify(target, &wheel);
            opened.settle();
        }
        // The wheel changed nothing: the settings are equal, the text scale is still 1.0, and the
        // scroller moved instead.
        QVERIFY(opened.settings() == before);
        QVERIFY(scroller->verticalScrollBar()->value() > 0);
        QVERIFY(qAbs(textScale() - 1.0) < 1e-9);
    }

    void aFocusedSliderTakesTheWheel() {
        Opened opened({}, QSize(800, 600));
        opened.select(1);
        auto* zoom = opened.find<QSlider>("defaultZoomSlider");
        // Focused first, so this time the slider keeps the wheel.
        zoom->setFocus();
        QVERIFY(zoom->hasFocus());
        const double before = opened.settings().defaultGridZoom();
        const QPointF centre = QRectF(zoom->rect()).center();
        // One notch of +120 on the focused zoom slider must change the stored grid zoom.
        QWheelEvent wheel(centre, zoom->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(zoom, &wheel);
        opened.settle();
        QVERIFY(opened.settings().defaultGridZoom() != before);
    }

    // At the largest text size the rail's labels and the drop-downs' choices
    // are whole, not elided.
    void largeTextFitsTheRailAndTheDropDowns() {
        // Set before the dialog is built, so every scaled font in it is made at 1.2; the scale
        // goes back to 1.0 at the end.
        setTextScale(1.2);
        Opened opened({}, QSize(800, 600));
        // Auto-refresh on with 0 s selects Real-time, the choice measured below.
        opened.notifier().setAutoRefresh(true, 0);
        opened.select(1);
        // The rail's labels are measured in the scaled demi-bold font of size 14.
        const QFontMetrics bold(scaledFont(14, QFont::DemiBold));
        for (int index = 0; index < SettingsDialog::SECTION_COUNT; ++index) {
            QWidget* entry = opened.find(QStringLiteral("settingsNavigation%1").arg(index));
            // The entry's label box: its width less the icon, the gaps and the insets.
            const int room = entry->width() - (8 + 10 + 20 + 12 + 8 + 8);
            QVERIFY2(bold.horizontalAdvance(SettingsDialog::sectionLabel(index)) <= room,
                     qPrintable(SettingsDialog::sectionLabel(index)));
        }
        auto* interval = opened.find<QComboBox>("refreshIntervalDropdown");
        QCOMPARE(interval->currentText(), QStringLiteral("Real-time"));
        QStyleOptionComboBox option;
        option.initFrom(interval);
        // The edit-field rect, as the combo box's style lays it out, is the room its current text
        // has.
        const QRect text = interval->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, interval);
        QVERIFY2(QFontMetrics(interval->font()).horizontalAdvance("Real-time") <= text.width(),
                 qPrintable(QString::number(text.width())));
        // Scrolled into view for the screenshot.
        opened.find<QScrollArea>("settingsScroller")->ensureWidgetVisible(interval);
        opened.settle();
        quovex::test::saveScreenshot(&opened.window, "settings_preferences_large_text_dark");
        setTextScale(1.0);
    }

    void theFontSliderNamesItsSize_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("label");
        // Slider positions 0 to 4 give scales 0.8 to 1.2 in steps of 0.1: position 3 is 0.8 + 3 ×
        // 0.1 = 1.1, named Large.
        QTest::newRow("0.8") << 0 << 0.8 << "Small";
        QTest::newRow("0.9") << 1 << 0.9 << "Compact";
        QTest::newRow("1.0") << 2 << 1.0 << "Normal";
        QTest::newRow("1.1") << 3 << 1.1 << "Large";
        QTest::newRow("1.2") << 4 << 1.2 << "Extra Large";
    }

    void theFontSliderNamesItsSize() {
        QFETCH(int, position);
        QFETCH(double, scale);
        QFETCH(QString, label);
        Opened opened;
        opened.select(1);
        auto* slider = opened.find<QSlider>("fontScaleSlider");
        slider->setValue(position);
        opened.settle();
        // Compared within 1e-9, since the scale is a double.
        QVERIFY(qAbs(opened.settings().uiFontScale() - scale) < 1e-9);
        // The row's subtitle carries the label in parentheses, and fontSizeLabel gives the same
        // label for the scale.
        QCOMPARE(opened.row("UI Font Size")->subtitle(),
                 "Text size across the browser (" + label + ")");
        QCOMPARE(fontSizeLabel(scale), label);
    }

    void outOfRangeStoredValuesShowBlankAndWriteNothing() {
        quovex::test::ViewFixture seed;
        Opened opened;
        // 45 s and 777 MB are stored though neither drop-down offers them.
        opened.notifier().setAutoRefresh(true, 45);
        opened.notifier().setCacheSettings({.maxSizeMb = 777});
        opened.select(1);
        // An unlisted value shows as no selection, index −1, and opening the sections writes
        // nothing back, as the last two checks show.
        QCOMPARE(opened.find<QComboBox>("refreshIntervalDropdown")->currentIndex(), -1);
        opened.select(4);
        QCOMPARE(opened.find<QComboBox>("maxCacheSizeDropdown")->currentIndex(), -1);
        QCOMPARE(opened.settings().autoRefreshIntervalSeconds(), 45);
        QCOMPARE(opened.settings().maxCacheSizeMb(), 777);
    }

    void theCacheLimitReachesTheThumbnailService() {
        Opened opened;
        opened.select(4);
        auto* size = opened.find<QComboBox>("maxCacheSizeDropdown");
        // 500 MB is the default cache limit; choice 3 is 1000 MB.
        QCOMPARE(size->currentText(), QStringLiteral("500 MB"));
        emit size->activated(3);
        opened.settle();
        QCOMPARE(opened.settings().maxCacheSizeMb(), 1000);
        // The new limit reaches videoThumbnailService as well as the settings.
        QCOMPARE(videoThumbnailService().maxCacheSizeMb(), 1000);
        click(opened.find("autoClearCacheSwitch"));
        opened.settle();
        QVERIFY(videoThumbnailService().autoClearCache());
        // The second click puts auto-clear back, since the thumbnail service outlives this slot.
        click(opened.find("autoClearCacheSwitch"));
        opened.settle();
    }

    void theShortcutsSectionListsTwelveKeys() {
        Opened opened;
        opened.select(3);
        // Twelve labels named shortcutKeys, one per listed shortcut; the switch then turns
        // shortcuts off.
        QCOMPARE(opened.dialog()->findChildren<QLabel*>("shortcutKeys").size(), 12);
        click(opened.find("keyboardShortcutsSwitch"));
        opened.settle();
        QVERIFY(!opened.settings().keyboardShortcutsEnabled());
    }

    void formatBytes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Below 1024 the count shows in bytes; KB and MB take one decimal and GB two. 1536 / 1024
        // = 1.5, so 1536 gives "1.5 KB".
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1073741824") << qint64(1073741824) << "1.00 GB";
    }

    void formatBytes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(::quovex::app::formatBytes(bytes), text);
    }

    void storageMeasuresClearsAndMeasuresAgain() {
        QTemporaryDir support;
        // The thumbnail service is pointed at a temporary support directory, whose
        // video_thumbnails folder is the cache; it is reset to {} at the end.
        videoThumbnailService().resetForTesting(
            {.applicationSupportDirectory = [path = support.path()] { return path; }});
        const QString cache = support.filePath("video_thumbnails");
        QDir().mkpath(cache + "/nested");
        const auto write = [&](const QString& name, int bytes) {
            QFile file(cache + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
        };
        // The top-level files total 1000 + 536 = 1536 bytes, shown as 1.5 KB; the 5000-byte file
        // under nested does not count.
        write("a.jpg", 1000);
        write("b.jpg", 536);
        QFile nested(cache + "/nested/c.jpg");
        QVERIFY(nested.open(QIODevice::WriteOnly));
        nested.write(QByteArray(5000, 'y'));
        nested.close();

        Opened opened;
        opened.select(4);
        SettingRow* line = opened.row("Clear All Cache");
        QVERIFY(waitUntil([&] { return line->subtitle() == "Currently using 1.5 KB"; }));

        // A thumbnail added meanwhile counts at the next showing.
        write("d.jpg", 1024);
        // Leaving and coming back rebuilds the section, which measures again: 1536 + 1024 = 2560
        // bytes, 2.5 KB.
        opened.select(0);
        opened.select(4);
        // Looked up again, since the old row went with the old section.
        line = opened.row("Clear All Cache");
        QVERIFY(waitUntil([&] { return line->subtitle() == "Currently using 2.5 KB"; }));

        // Clearing reports success, then the size reads 0 B and no top-level file is left.
        click(opened.button("clearCacheButton"));
        QVERIFY(waitUntil(
            [&] { return floatingMessageText(&opened.window) == "Cache cleared successfully"; }));
        QVERIFY(waitUntil([&] { return line->subtitle() == "Currently using 0 B"; }));
        QCOMPARE(QDir(cache).entryList(QDir::Files), QStringList());
        // Directories inside are not the cache's files.
        QVERIFY(QFile::exists(cache + "/nested/c.jpg"));
        videoThumbnailService().resetForTesting({});
    }

    // A cache that cannot be read is said, with "Try again"; clearing it
    // says its failure too. Once the directory is there, both work.
    void storageWithoutACacheDirectorySaysSo() {
        QTemporaryDir support;
        // Shared with the directory lambda so the slot can make the directory appear later; until
        // then each lookup throws.
        auto present = std::make_shared<bool>(false);
        videoThumbnailService().resetForTesting(
            {.applicationSupportDirectory = [present, path = support.path()]() -> QString {
                if (!*present) {
                    throw std::runtime_error("no support directory");
                }
                return path;
            }});
        Opened opened;
        opened.select(4);
        SettingRow* line = opened.row("Clear All Cache");
        // When the size cannot be read, the row keeps its plain description and the failure view
        // shows the thrown message.
        QVERIFY(
            waitUntil([&] { return line->subtitle() == "Remove all cached thumbnails and data"; }));
        QVERIFY(opened.shown("cacheSizeFailure"));
        auto* failure = opened.find<FailureView>("cacheSizeFailure");
        QCOMPARE(failure->text(),
                 QStringLiteral("Could not read the size of the cache: no support directory"));
        for (const bool dark : {false, true}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            opened.settle();
            quovex::test::saveScreenshot(
                &opened.window, QString("settings-storage-failure-") + (dark ? "dark" : "light"));
        }
        // Clearing goes through the same lookup and says its failure in a floating message.
        click(opened.button("clearCacheButton"));
        QVERIFY(waitUntil([&] {
            return floatingMessageText(&opened.window) ==
                   "Could not clear the cache: no support directory";
        }));

        *present = true;
        // With the directory present, Try again measures the empty support directory as 0 B and
        // the failure view goes.
        failure->retryButton()->click();
        QVERIFY(waitUntil([&] { return line->subtitle() == "Currently using 0 B"; }));
        QVERIFY(!opened.shown("cacheSizeFailure"));
        videoThumbnailService().resetForTesting({});
    }

    void storageWithAMissingDirectoryIsEmpty() {
        QTemporaryDir support;
        // The support path points at a directory that does not exist; measuring still gives 0 B
        // and clearing still reports success.
        videoThumbnailService().resetForTesting(
            {.applicationSupportDirectory = [path = support.path() + "/gone"] { return path; }});
        Opened opened;
        opened.select(4);
        SettingRow* line = opened.row("Clear All Cache");
        QVERIFY(waitUntil([&] { return line->subtitle() == "Currently using 0 B"; }));
        click(opened.button("clearCacheButton"));
        QVERIFY(waitUntil(
            [&] { return floatingMessageText(&opened.window) == "Cache cleared successfully"; }));
        videoThumbnailService().resetForTesting({});
    }

    void resetAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("reset");
        QTest::newRow("Cancel") << "Cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("Reset") << "Reset" << true;
    }

    void resetAsksFirst() {
        QFETCH(QString, answer);
        QFETCH(bool, reset);
        Opened opened;
        // Three values away from the defaults are set first: a tenant, the dark theme off and a
        // 100 MB cache.
        QTest::keyClicks(opened.find<QLineEdit>("tenantIdField"), QStringLiteral("demo"));
        opened.notifier().setDarkTheme(false);
        opened.notifier().setCacheSettings({.maxSizeMb = 100});
        opened.select(4);
        click(opened.button("resetAllButton"));
        opened.settle();
        // The confirmation is a DialogFrame named resetSettingsDialog, found under the window.
        auto* confirm = opened.window.findChild<DialogFrame*>("resetSettingsDialog");
        QVERIFY(confirm);
        QCOMPARE(confirm->title(), QStringLiteral("Reset Settings?"));
        // It stands above the settings dialog, which stays open.
        QCOMPARE(WindowOverlay::topOver(&opened.window), WindowOverlay::of(confirm));
        if (answer == "escape") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // The button whose text equals the row's answer is clicked.
            for (QPushButton* button : confirm->findChildren<QPushButton*>()) {
                if (button->text() == answer) {
                    click(button);
                }
            }
        }
        opened.settle();
        // Whatever the answer, the settings dialog is still open afterwards.
        QVERIFY(WindowOverlay::isOpenOver(&opened.window));
        if (reset) {
            QVERIFY(waitUntil([&] {
                return floatingMessageText(&opened.window) == "Settings reset to defaults";
            }));
            // Reset restores AppSettings::defaults(), and the storage section already on screen
            // updates its drop-down to 500 MB.
            QCOMPARE(opened.settings(), AppSettings::defaults());
            QCOMPARE(opened.find<QComboBox>("maxCacheSizeDropdown")->currentText(), "500 MB");
        } else {
            // Cancelled, the earlier values stay and no floating message appears.
            QCOMPARE(opened.settings().anonymousTenantId(), QStringLiteral("demo"));
            QCOMPARE(opened.settings().maxCacheSizeMb(), 100);
            QCOMPARE(floatingMessageText(&opened.window), std::nullopt);
        }
        // Pending writes are flushed before the slot ends, and dark is applied again for the next
        // slot.
        awaitTask(opened.notifier().flush());
        QuovexTheme::apply(QuovexTheme::darkTheme());
    }

    void aboutShowsTheVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("shownVersion");
        QTest::addColumn<QString>("shownBuild");
        QTest::newRow("set") << "1.4.2"
                             << "15"
                             << "1.4.2"
                             << "15";
        // An empty build string shows as Unknown.
        QTest::newRow("no build") << "1.4.2"
                                  << ""
                                  << "1.4.2"
                                  << "Unknown";
        // An empty version string shows as Unknown too.
        QTest::newRow("unset") << ""
                               << ""
                               << "Unknown"
                               << "Unknown";
    }

    void aboutShowsTheVersion() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, shownVersion);
        QFETCH(QString, shownBuild);
        Opened opened;
        // Set after opening but before the About section is selected, so the section that
        // select(5) builds reads them.
        opened.desktop.version = version;
        opened.desktop.buildNumber = build;
        opened.select(5);
        QCOMPARE(opened.find<InfoRow>("versionRow")->value(), shownVersion);
        QCOMPARE(opened.find<InfoRow>("buildRow")->value(), shownBuild);
        // Until a check runs, the updates card says Not checked.
        QCOMPARE(opened.dialog()->findChild<SettingsCard*>("updatesCard")->subtitle(),
                 QStringLiteral("Not checked"));
    }

    void aboutChecksForUpdates() {
        quovex::test::FakeControlPlane feed;
        QVERIFY(feed.listen());
        feed.answerEveryPath();
        // Both release URLs point at the local fake server for this slot and are unset at its end.
        qputenv("QUOVEX_RELEASE_API_URL", feed.baseUrl().toUtf8());
        qputenv("QUOVEX_RELEASE_WEB_URL", feed.baseUrl().toUtf8());
        Opened opened;
        opened.desktop.version = QStringLiteral("0.0.0");
        opened.select(5);
        auto* card = opened.dialog()->findChild<SettingsCard*>("updatesCard");
        QPushButton* check = opened.button("checkForUpdatesButton");
        // The release page that the fake answer names; both release buttons must open it.
        const QString page = feed.baseUrl() + "/quovexlabs/quovex-browser/releases/v0.0.1";

        // An update: two quick presses make one request.
        feed.enqueue(
            {200, QByteArray("{\"tag_name\":\"v0.0.1\",\"html_url\":\"") + page.toUtf8() + "\"}",
             100ms});
        // The 100 ms delay keeps the first request in flight: the button reads Checking… and is
        // disabled, so the second press sends nothing.
        click(check);
        QCOMPARE(check->text(), QStringLiteral("Checking…"));
        QVERIFY(!check->isEnabled());
        click(check);
        QVERIFY(waitUntil([&] { return check->text() == "Check"; }));
        QCOMPARE(feed.requestCount(), 1);
        // Current 0.0.0 against tag v0.0.1 is an update, shown without the leading v.
        QCOMPARE(card->subtitle(), QStringLiteral("Update available: 0.0.1"));
        QVERIFY(opened.shown("latestReleaseRow"));
        QVERIFY(opened.shown("downloadUpdateRow"));
        QCOMPARE(opened.row("Latest release")->subtitle(), QStringLiteral("0.0.1"));
        quovex::test::saveScreenshot(opened.dialog(), "settings_about_update_dark");
        click(opened.button("openReleaseButton"));
        click(opened.button("downloadUpdateButton"));
        // Open release and Download update both open the page from html_url.
        QCOMPARE(opened.desktop.openedUrls, (QList<QUrl>{QUrl(page), QUrl(page)}));

        // A failure keeps the last success.
        feed.enqueue({403, "{}"});
        // A 403 sets the check row's subtitle to the error, while the card keeps the last
        // successful result.
        click(check);
        QVERIFY(waitUntil([&] { return check->text() == "Check"; }));
        QCOMPARE(opened.row("Check for updates")->subtitle(),
                 QStringLiteral("Exception: Update check failed: HTTP 403"));
        QCOMPARE(card->subtitle(), QStringLiteral("Update available: 0.0.1"));
        QVERIFY(opened.shown("latestReleaseRow"));

        // Up to date: no download row; the error goes.
        opened.desktop.version = QStringLiteral("0.0.1");
        // Reselecting rebuilds the About section so it reads version 0.0.1; the card is looked up
        // again since the old one went with the section.
        opened.select(0);
        opened.select(5);
        card = opened.dialog()->findChild<SettingsCard*>("updatesCard");
        feed.enqueue({200, "{\"tag_name\":\"v0.0.1\"}"});
        click(opened.button("checkForUpdatesButton"));
        // Tag v0.0.1 against version 0.0.1 is up to date: the release row stays, the download row
        // goes, and the check row's error gives way to its description.
        QVERIFY(waitUntil([&] { return card->subtitle() == "Up to date"; }));
        QVERIFY(opened.shown("latestReleaseRow"));
        QVERIFY(!opened.shown("downloadUpdateRow"));
        QCOMPARE(opened.row("Check for updates")->subtitle(),
                 QStringLiteral("Checks the latest GitHub release"));
        qunsetenv("QUOVEX_RELEASE_API_URL");
        qunsetenv("QUOVEX_RELEASE_WEB_URL");
    }

    void aCheckWithoutAVersionAsksForZero() {
        quovex::test::FakeControlPlane feed;
        QVERIFY(feed.listen());
        feed.answerEveryPath();
        qputenv("QUOVEX_RELEASE_API_URL", feed.baseUrl().toUtf8());
        qputenv("QUOVEX_RELEASE_WEB_URL", feed.baseUrl().toUtf8());
        Opened opened;
        // No desktop version is set here, yet v0.0.1 still reads as an update.
        opened.select(5);
        feed.enqueue({200, "{\"tag_name\":\"v0.0.1\"}"});
        click(opened.button("checkForUpdatesButton"));
        auto* card = opened.dialog()->findChild<SettingsCard*>("updatesCard");
        QVERIFY(waitUntil([&] { return card->subtitle() == "Update available: 0.0.1"; }));
        // A check still running when the section goes ends without effect.
        feed.enqueue({200, "{\"tag_name\":\"v0.0.2\"}", 200ms});
        // The 200 ms answer is still pending when the section is left.
        click(opened.button("checkForUpdatesButton"));
        opened.select(0);
        // 300 ms outlasts the delay, so the answer arrives with the About section gone; the dialog
        // must still be on section 0.
        QTest::qWait(300);
        opened.settle();
        QCOMPARE(opened.dialog()->selectedIndex(), 0);
        qunsetenv("QUOVEX_RELEASE_API_URL");
        qunsetenv("QUOVEX_RELEASE_WEB_URL");
    }

    void linksOpenTheirPages() {
        Opened opened;
        opened.select(5);
        QList<QUrl> urls;
        // Every widget named linkRow is clicked in findChildren order, and the opened URLs must
        // come in that order.
        for (QWidget* link : opened.dialog()->findChildren<QWidget*>("linkRow")) {
            click(link);
        }
        QCOMPARE(opened.desktop.openedUrls,
                 (QList<QUrl>{QUrl("https://github.com/quovexlabs"),
                              QUrl("https://github.com/quovexlabs/quovex-browser/issues")}));
    }

    // Also at the smallest window the dialog is made for and the largest text.
    void everySectionInBothThemes_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("window");
        QTest::newRow("dark") << true << 1.0 << QSize(1000, 760);
        QTest::newRow("light") << false << 1.0 << QSize(1000, 760);
        QTest::newRow("dark, 800 x 600, text 1.2") << true << 1.2 << QSize(800, 600);
        QTest::newRow("light, 800 x 600, text 1.2") << false << 1.2 << QSize(800, 600);
    }

    void everySectionInBothThemes() {
        // The dark flag comes from quovex::test::applyRowTheme, not from QFETCH.
        const bool dark = quovex::test::applyRowTheme();
        QFETCH(double, scale);
        QFETCH(QSize, window);
        setTextScale(scale);
        // Rows with a scale above 1.0 add a suffix to the screenshot names.
        const QString variant =
            scale > 1.0 ? QStringLiteral("_small_window_large_text") : QString();
        const User user =
            userWith(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"), true);
        // Signed out, every section is shown; signed in, the loop stops after section 0, Account.
        for (const bool withUser : {false, true}) {
            Opened opened(withUser
                              ? signedIn(user, std::optional<DiscoveryRecord>(recordOf("studio-9")))
                              : std::vector<quovex::platform::state::Override>{},
                          window);
            // Auto-refresh on puts the interval row into the preference screenshots.
            opened.notifier().setAutoRefresh(true);
            for (int index = 0; index < SettingsDialog::SECTION_COUNT; ++index) {
                if (withUser && index != 0) {
                    break;
                }
                opened.select(index);
                QTest::qWait(20);
                opened.settle();
                // Nothing is cut at the right: the section fits beside its scroll bar.
                const QWidget* viewport = opened.find<QScrollArea>("settingsScroller")->viewport();
                QVERIFY2(opened.dialog()->section()->width() <= viewport->width(),
                         qPrintable(SettingsDialog::sectionLabel(index)));
                // The pixel at half the dialog's width, 8 px down, must be the theme's card
                // background.
                const QColor background =
                    opened.dialog()->grab().toImage().pixelColor(opened.dialog()->width() / 2, 8);
                QCOMPARE(background.rgb(), (dark ? darkColors : lightColors).cardBackground.rgb());
                quovex::test::saveScreenshot(
                    opened.dialog(),
                    QStringLiteral("settings_%1%2%3_%4")
                        .arg(SettingsDialog::sectionLabel(index).toLower(),
                             withUser ? "_signed_in" : "", variant, dark ? "dark" : "light"));
            }
        }
        // Text scale and theme go back for the next row and slot.
        setTextScale(1.0);
        QuovexTheme::apply(QuovexTheme::darkTheme());
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "test_settings_dialog.moc"
