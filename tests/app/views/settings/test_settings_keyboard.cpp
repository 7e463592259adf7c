// The settings dialog from the keyboard alone: opened with Ctrl+, over the
// window's shortcuts, the rail and each section's controls reached with Tab,
// Shift+Tab and the arrows, each stop marked, a setting of every section
// changed, and Escape closing it.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

#include "app/models/discovery_record.h"
#include "app/providers/auth_providers.h"
#include "app/providers/session_provider.h"
#include "app/providers/settings_provider.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/window_overlay.h"
#include "app/views/header/keyboard_shortcuts.h"
#include "app/views/settings/settings_dialog.h"
#include "platform/async/event_loop.h"
#include "platform/desktop/recording_desktop.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
using quovex::platform::identity::User;
using quovex::platform::identity::UserInfo;
using quovex::platform::state::AsyncValue;
using quovex::platform::state::Override;

namespace {

// Overrides that make the container see a signed-in user and a session whose discovery record
// names tenant "studio-9". The signed-in Account row is expected to copy exactly that tenant id.
std::vector<Override> signedIn() {
    auto session = std::make_shared<quovex::platform::identity::detail::UserSession>();
    session->info = UserInfo{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"),
                             QStringLiteral("Ada"), std::nullopt, true};
    // The current-user override and the session are both built from this one User, so the two
    // providers agree on who is signed in.
    const User user(session);
    const DiscoveryRecord record(
        {.tenantId = QStringLiteral("studio-9"),
         .region = RegionRouting({.regionCode = QStringLiteral("eu-west"),
                                  .serverUrl = QStringLiteral("https://eu.q")}),
         .cacheControl = CacheControl({})});
    return {currentUserProvider.overrideWithValue(std::optional<User>(user)),
            quovexSessionProvider.overrideWithValue(
                AsyncValue<std::optional<QuovexSession>>::data(QuovexSession(user, record)))};
}

// The window's shortcuts around a page with one focusable place, as the
// browser has them.
struct KeyedWindow {
    // Builds a page whose only focusable widget is `place`, wrapped in KeyboardShortcutsHandler so
    // that a key pressed on the page reaches the window's shortcuts. The window is then shown and
    // made active, and the focus is put on `place`, so a test can check that the focus comes back
    // there after Escape.
    explicit KeyedWindow(std::vector<Override> overrides = {}) : fixture(std::move(overrides)) {
        auto* page = new QWidget;
        place = new QWidget(page);
        place->setFocusPolicy(Qt::StrongFocus);
        auto* column = new QVBoxLayout(page);
        column->addWidget(place);
        auto* layout = new QVBoxLayout(&window);
        // Zero margins let the shortcuts handler fill the whole 1000×760 window.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new KeyboardShortcutsHandler(fixture.container(), page));
        window.resize(1000, 760);
        window.show();
        // The window is made active before setFocus, so that `place` holds a focus that
        // focusWidget reports.
        QApplication::setActiveWindow(&window);
        place->setFocus();
        settle();
    }

    // Runs the queued events and then the deferred deletes. Widgets closed with deleteLater, such
    // as the dialog after Escape, are then gone before the next check.
    void settle() {
        processPendingEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The key goes to the focused widget, or to the window when nothing has the focus. Settling
    // afterwards makes the focus move and any settings write visible to the next assertion.
    void press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &window, Qt::Key(key), modifiers);
        settle();
    }
    // Null until Ctrl+, has opened the dialog.
    SettingsDialog* dialog() { return window.findChild<SettingsDialog*>(); }
    QWidget* focused() { return QApplication::focusWidget(); }
    // The current settings value read from the fixture's container. Tests take it before and after
    // a key to see what changed.
    AppSettings settings() { return fixture.container().read(settingsProvider); }

    // Tab until `wanted` has the focus; false after a whole round without it.
    bool tabTo(const std::function<bool(QWidget*)>& wanted) {
        // The predicate is checked before each press, so a widget that already has the focus
        // counts without any Tab. Sixty presses is the bound taken as a whole round.
        for (int i = 0; i < 60; ++i) {
            if (focused() && wanted(focused())) {
                return true;
            }
            press(Qt::Key_Tab);
        }
        return false;
    }

    // Members are destroyed in reverse order, so the window and its widgets go before the desktop
    // and the container they were built on. `desktop` records copied texts and opened URLs for the
    // tests to read.
    quovex::test::ViewFixture fixture;
    quovex::platform::RecordingDesktop desktop;
    QWidget window;
    // The page's only focusable widget, and where the focus must return once the dialog closes.
    QWidget* place = nullptr;
};

bool named(QWidget* widget, const char* name) {
    return widget->objectName() == QLatin1String(name);
}

// The stops of the shown section as the user meets them.
QList<QWidget*> sectionStops(SettingsDialog* dialog) {
    // The tab test expects Tab to visit exactly these widgets, in this order, after the rail
    // entries.
    return inReadingOrder(dialog->section());
}

}  // namespace

class SettingsKeyboardTest : public QObject {
    Q_OBJECT
  private slots:
    // Each test starts dark. The tab test switches to light for its light rows and puts dark back
    // at its end.
    void init() { QuovexTheme::apply(QuovexTheme::darkTheme()); }
    // Deferred deletes are flushed first, so a closed overlay is really destroyed. A test that
    // leaves an overlay alive then fails here.
    void cleanup() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(WindowOverlay::liveCount(), 0);
    }

    // Ctrl+, then the rail with Down, then Tab into the section to the
    // control, which the keys change; Escape closes.
    void aSettingOfEachSectionChangesByKeysAlone_data() {
        // `control` is matched against the objectName, the accessibleName or the end of the class
        // name. For example, "InfoRow" is found through the class name of the signed-in Account
        // row.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("control");
        QTest::newRow("Account: the anonymous tenant") << false << 0 << "tenantIdField";
        QTest::newRow("Account: the tenant id copied") << true << 0 << "InfoRow";
        QTest::newRow("Preferences: default to list view") << false << 1 << "defaultListViewSwitch";
        QTest::newRow("Sharing: enable sharing") << true << 2 << "Enable Sharing";
        QTest::newRow("Shortcuts: enable shortcuts") << false << 3 << "keyboardShortcutsSwitch";
        QTest::newRow("Storage: the cache limit") << false << 4 << "maxCacheSizeDropdown";
        QTest::newRow("About: a link") << false << 5 << "linkRow";
    }
    void aSettingOfEachSectionChangesByKeysAlone() {
        QFETCH(bool, signedIn);
        QFETCH(int, section);
        QFETCH(QString, control);
        // The `::` reaches the file's signedIn() function, which the local bool of the same name
        // hides.
        KeyedWindow w(signedIn ? ::signedIn() : std::vector<Override>{});
        // Taken before any key, so that each switch is compared with its own earlier value rather
        // than with a fixed default.
        const AppSettings before = w.settings();
        w.press(Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(w.dialog());
        // The focus opens on the rail's selected entry.
        QCOMPARE(w.focused()->objectName(), QStringLiteral("settingsNavigation0"));
        // Down moves both the selection and the focus one entry at a time. For section 4 that
        // means four presses, ending on "settingsNavigation4".
        for (int i = 0; i < section; ++i) {
            w.press(Qt::Key_Down);
        }
        QCOMPARE(w.dialog()->selectedIndex(), section);
        QCOMPARE(w.focused()->objectName(), QStringLiteral("settingsNavigation%1").arg(section));
        // Only widgets inside the shown section are accepted, so the rail entries never match.
        QVERIFY(w.tabTo([&](QWidget* at) {
            return w.dialog()->section()->isAncestorOf(at) &&
                   (at->objectName() == control || at->accessibleName() == control ||
                    QString::fromLatin1(at->metaObject()->className()).endsWith(control));
        }));
        QWidget* target = w.focused();
        // Scrolled into view.
        const QWidget* viewport = w.dialog()->findChild<QScrollArea*>()->viewport();
        QVERIFY(viewport->rect().contains(
            QRect(target->mapTo(viewport, QPoint(0, 0)), target->size())));

        // Each section is changed with the key its control takes. A signed-in Account copies the
        // tenant id with Return, while a signed-out one takes typed text. Storage raises the cache
        // limit with Down, and About opens exactly one URL with Space.
        switch (section) {
            case 0:
                if (signedIn) {
                    w.press(Qt::Key_Return);
                    QCOMPARE(w.desktop.copiedTexts, QStringList{"studio-9"});
                } else {
                    QTest::keyClicks(target, QStringLiteral("my-studio"));
                    w.settle();
                    QCOMPARE(w.settings().anonymousTenantId(), QStringLiteral("my-studio"));
                }
                break;
            case 1:
                w.press(Qt::Key_Space);
                QCOMPARE(w.settings().defaultToListView(), !before.defaultToListView());
                break;
            case 2:
                w.press(Qt::Key_Space);
                QCOMPARE(w.settings().enableExternalSharing(), !before.enableExternalSharing());
                break;
            case 3:
                w.press(Qt::Key_Space);
                QCOMPARE(w.settings().keyboardShortcutsEnabled(),
                         !before.keyboardShortcutsEnabled());
                break;
            case 4:
                w.press(Qt::Key_Down);
                QVERIFY(w.settings().maxCacheSizeMb() > before.maxCacheSizeMb());
                break;
            case 5:
                w.press(Qt::Key_Space);
                QCOMPARE(w.desktop.openedUrls.size(), 1);
                break;
        }
        // The focus must still be inside the dialog after the change, before Escape is pressed.
        QVERIFY(w.dialog()->isAncestorOf(w.focused()));
        w.press(Qt::Key_Escape);
        QVERIFY(!WindowOverlay::isOpenOver(&w.window));
        // The focus is back where it was.
        QCOMPARE(w.focused(), w.place);
    }

    // Tab goes through the six entries, then every control of the section in
    // reading order and round again; Shift+Tab the other way. Each stop shows
    // a mark that it loses with the focus, in both themes.
    void tabGoesRoundTheRailAndTheSectionWithAMarkAtEachStop_data() {
        // Four rows: dark and light, each signed out and signed in.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("signedIn");
        for (const bool dark : {true, false}) {
            for (const bool in : {false, true}) {
                QTest::addRow("%s, %s", dark ? "dark" : "light", in ? "signed in" : "signed out")
                    << dark << in;
            }
        }
    }
    void tabGoesRoundTheRailAndTheSectionWithAMarkAtEachStop() {
        QFETCH(bool, dark);
        QFETCH(bool, signedIn);
        QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
        KeyedWindow w(signedIn ? ::signedIn() : std::vector<Override>{});
        // Auto refresh is switched on before the dialog opens, so the sections are built with that
        // setting on.
        w.fixture.container().read(settingsProvider.notifier()).setAutoRefresh(true);
        w.press(Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(w.dialog());
        // For each section: select it, focus its rail entry as if by Tab, and expect all rail
        // entries followed by that section's stops.
        for (int section = 0; section < SettingsDialog::SECTION_COUNT; ++section) {
            w.dialog()->selectSection(section);
            w.settle();
            QWidget* entry = w.dialog()->findChild<QWidget*>(
                QStringLiteral("settingsNavigation%1").arg(section));
            entry->setFocus(Qt::TabFocusReason);
            w.settle();
            QList<QWidget*> expected;
            for (int i = 0; i < SettingsDialog::SECTION_COUNT; ++i) {
                expected.append(
                    w.dialog()->findChild<QWidget*>(QStringLiteral("settingsNavigation%1").arg(i)));
            }
            const QList<QWidget*> controls = sectionStops(w.dialog());
            // Only the signed-out Sharing section may have no stops at all.
            QVERIFY2(!controls.isEmpty() || (section == 2 && !signedIn),
                     qPrintable(SettingsDialog::sectionLabel(section)));
            expected.append(controls);
            // Reading order: no stop above the one before it.
            for (qsizetype i = 1; i < controls.size(); ++i) {
                const auto top = [&](QWidget* c) { return c->mapTo(w.dialog(), QPoint()).y(); };
                const auto bottom = [&](QWidget* c) {
                    return c->mapTo(w.dialog(), QPoint(0, c->height())).y();
                };
                QVERIFY(bottom(controls[i]) > top(controls[i - 1]));
            }
            // Forwards round from this section's entry, each stop marked.
            const qsizetype start = section;
            // Starts on the entry at index `section` and walks the whole list once. With 6 entries
            // and 4 controls from section 3, step 3 lands on index 6, the first control, and step
            // 7 wraps to index 0.
            for (qsizetype step = 1; step <= expected.size(); ++step) {
                QWidget* from = w.focused();
                // The widget is grabbed while it has the focus. After Tab it must render
                // differently, which shows that the mark was drawn and then removed.
                const QImage marked = from->grab().toImage();
                // Screenshots are taken only at three stops of section 1.
                if (section == 1 &&
                    (named(from, "settingsNavigation1") || named(from, "defaultZoomSlider") ||
                     named(from, "refreshIntervalDropdown"))) {
                    quovex::test::saveScreenshot(
                        w.dialog(), QStringLiteral("settings_keyboard_%1_%2")
                                        .arg(from->objectName(), dark ? "dark" : "light"));
                }
                w.press(Qt::Key_Tab);
                QCOMPARE(w.focused(), expected[(start + step) % expected.size()]);
                QVERIFY2(from->grab().toImage() != marked,
                         qPrintable(from->objectName() + " " + from->metaObject()->className()));
            }
            QCOMPARE(w.focused(), entry);
            // Adding twice the size keeps the left operand non-negative. With start 0 and size 10,
            // step 1 gives 19 % 10 = 9, the last control.
            for (qsizetype step = 1; step <= expected.size(); ++step) {
                w.press(Qt::Key_Backtab, Qt::ShiftModifier);
                QCOMPARE(w.focused(),
                         expected[(start - step + 2 * expected.size()) % expected.size()]);
            }
            // Going round with Tab and Shift+Tab leaves the selected section unchanged.
            QCOMPARE(w.dialog()->selectedIndex(), section);
        }
        // Return opens the focused entry; Up and Down stop at the ends of the rail.
        w.dialog()->findChild<QWidget*>(QStringLiteral("settingsNavigation0"))->setFocus();
        // Return on the first entry keeps section 0. Up at the top stays at 0, and six Downs from
        // 0 stop at the last entry.
        w.press(Qt::Key_Return);
        QCOMPARE(w.dialog()->selectedIndex(), 0);
        w.press(Qt::Key_Up);
        QCOMPARE(w.dialog()->selectedIndex(), 0);
        for (int i = 0; i < SettingsDialog::SECTION_COUNT; ++i) {
            w.press(Qt::Key_Down);
        }
        QCOMPARE(w.dialog()->selectedIndex(), SettingsDialog::SECTION_COUNT - 1);
        QCOMPARE(w.focused()->objectName(), QStringLiteral("settingsNavigation5"));
        w.dialog()->selectSection(1);
        w.settle();
        w.press(Qt::Key_Tab);
        quovex::test::saveScreenshot(
            w.dialog(), QStringLiteral("settings_keyboard_focus_%1").arg(dark ? "dark" : "light"));
        w.press(Qt::Key_Escape);
        // Puts back the dark theme that init() applies, so later tests start from the same theme.
        QuovexTheme::apply(QuovexTheme::darkTheme());
    }
};

QTEST_MAIN(SettingsKeyboardTest)
#include "test_settings_keyboard.moc"
