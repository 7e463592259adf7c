// The window's shortcuts: which keys fire (exact modifiers, keypad, repeat),
// from which focus, and what each changes; nothing while a dialog is open,
// from outside the handler, or with the setting off.
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include "app/providers/browser_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/settings_provider.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/window_overlay.h"
#include "app/views/header/keyboard_shortcuts.h"
#include "app/views/header/search_filter_bar.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/header/header_actions_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/view_fixture.h"

using namespace quovex::app;

namespace {

// What the shortcuts change, read before and after a key.
struct Snapshot {
    // The browser's grid-view flag; Ctrl+G inverts it.
    bool grid;
    // The grid zoom; the zoom keys move it by 0.1, so it is compared within 1e-9 rather than
    // exactly.
    double zoom;
    // Whether the page's own search field holds the focus; Ctrl+F sets it.
    bool searchFocused;
    // How many item ids are selected; Ctrl+A with the three test tiles makes it 3.
    qsizetype selected;
    // The refresh trigger's value; F5 raises it by one.
    int trigger;
    bool collapsed;
    bool area;
    // Comparing whole snapshots lets the settings-off test check that no field at all changed.
    bool operator==(const Snapshot&) const = default;
};

// The window: the handler around a page of a search field, a grid stand-in
// and a list, and beside the handler a field of its own (as the viewer sits
// outside it).
class ShortcutWindow {
  public:
    explicit ShortcutWindow(quovex::test::ViewFixture& fixture) : container_(fixture.container()) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        search = new QLineEdit(page);
        grid = new QWidget(page);
        // A plain QWidget refuses focus; StrongFocus lets focus("grid") put it there, as the real
        // grid would.
        grid->setFocusPolicy(Qt::StrongFocus);
        list = new QTreeView(page);
        layout->addWidget(search);
        layout->addWidget(grid, 1);
        layout->addWidget(list, 1);
        // Registers the field as the search focus node, so Ctrl+F has a field to focus and
        // snapshot() can read its focus.
        container_.read(searchFocusNodeProvider)->attach(search);
        auto* row = new QHBoxLayout(&window);
        // Created only after the page is complete, with the page passed in.
        handler = new KeyboardShortcutsHandler(container_, page);
        outside = new QLineEdit;
        row->addWidget(handler, 1);
        row->addWidget(outside);
        window.resize(900, 600);
        window.show();
        // Focus only counts in the active window, so the window is activated before any test calls
        // setFocus.
        QApplication::setActiveWindow(&window);
        // Lets show and activation settle before the first focus change.
        quovex::platform::processPendingEvents();
    }

    // Takes the names used in the data rows; an unknown name changes nothing. "dialog" first
    // focuses the grid, then opens a modal dialog frame over it, so the keys start from behind a
    // dialog.
    void focus(const QString& where) {
        if (where == "grid") {
            grid->setFocus();
        } else if (where == "search") {
            search->setFocus();
        } else if (where == "list") {
            list->setFocus();
        } else if (where == "outside") {
            outside->setFocus();
        } else if (where == "none") {
            // With nothing focused, press() sends keys to the window itself.
            if (QWidget* focused = QApplication::focusWidget()) {
                focused->clearFocus();
            }
        } else if (where == "dialog") {
            grid->setFocus();
            auto* frame = new DialogFrame(QStringLiteral("Open"));
            frame->addResultButton(QStringLiteral("OK"), true);
            // Inside this helper, a failed QVERIFY records the failure and returns from focus()
            // only.
            QVERIFY(showDialogNow(grid, frame, {}));
        }
    }

    // A key as the window system sends it: to the focused widget, or to the
    // window when nothing has the focus.
    void press(int key, Qt::KeyboardModifiers modifiers, bool repeat = false) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QApplication::sendEvent(target, &event);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), repeat);
        // The focused widget is looked up again because the press may have moved the focus;
        // Ctrl+F, for one, moves it to the search field.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                                &release);
        // Provider updates and deferred focus changes settle here, before the caller takes a
        // snapshot.
        quovex::platform::processPendingEvents();
    }

    Snapshot snapshot() const {
        // Every browser field comes from this one read, so the fields match each other.
        const BrowserState state = container_.read(browserProvider);
        return {state.isGridView(),
                state.gridZoom(),
                search->hasFocus(),
                state.selectedItemIds().size(),
                container_.read(quovexRefreshTriggerProvider),
                state.isPlaylistCollapsed(),
                state.showPlaylistArea()};
    }

    // The members are public so the tests can focus widgets and read them directly.
    QWidget window;
    KeyboardShortcutsHandler* handler;
    QLineEdit* search;
    QWidget* grid;
    QTreeView* list;
    QLineEdit* outside;

  private:
    // A reference into the fixture; each test declares its fixture before the window, so the
    // fixture outlives it.
    quovex::platform::state::ProviderContainer& container_;
};

// Three clips with ids "a", "b" and "c"; select-all expects three ids and that set.
QList<MediaItem> threeTiles() {
    return {quovex::test::clipItem("a"), quovex::test::clipItem("b"), quovex::test::clipItem("c")};
}

// Short names for the modifiers used in the rows below.
constexpr auto CTRL = Qt::ControlModifier;
constexpr auto SHIFT = Qt::ShiftModifier;
constexpr auto KEYPAD = Qt::KeypadModifier;

}  // namespace

class KeyboardShortcutsTest : public QObject {
    Q_OBJECT
  private slots:
    // Dismisses the top overlay over the active window until none is left, such as the dialog from
    // the "dialog" rows. QTRY waits because an overlay may finish closing only later.
    void cleanup() {
        while (WindowOverlay* top = WindowOverlay::topOver(QApplication::activeWindow())) {
            top->dismiss();
        }
        QTRY_COMPARE(WindowOverlay::liveCount(), 0);
    }

    void keysFromEachFocus_data() {
        QTest::addColumn<int>("key");
        // Modifiers go in as an int and come back as flags before the key is sent.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("effect");

        const auto add = [](const char* name, int key, Qt::KeyboardModifiers mods, bool repeat,
                            const char* focus, const char* effect) {
            QTest::newRow(name) << key << int(mods) << repeat << QString(focus) << QString(effect);
        };
        // These four shortcuts must work from each of the four focuses, which gives sixteen rows
        // named like "Ctrl+G from grid".
        for (const char* focus : {"grid", "search", "list", "none"}) {
            const QByteArray at = QByteArray(" from ") + focus;
            add(("Ctrl+G" + at).constData(), Qt::Key_G, CTRL, false, focus, "toggle");
            add(("Ctrl+=" + at).constData(), Qt::Key_Equal, CTRL, false, focus, "zoomIn");
            add(("F5" + at).constData(), Qt::Key_F5, {}, false, focus, "refresh");
            add(("Ctrl+B" + at).constData(), Qt::Key_B, CTRL, false, focus, "collapse");
        }
        // An effect of "none" expects the snapshot unchanged. The shortcuts stay silent under a
        // dialog and outside the handler.
        add("Ctrl+G in a dialog", Qt::Key_G, CTRL, false, "dialog", "none");
        add("F5 in a dialog", Qt::Key_F5, {}, false, "dialog", "none");
        add("Ctrl+G outside the handler", Qt::Key_G, CTRL, false, "outside", "none");
        add("Ctrl+= held (repeat)", Qt::Key_Equal, CTRL, true, "grid", "zoomIn");
        // Zoom-in matches exact keys: Ctrl+= and Ctrl with keypad +. Plus without the keypad,
        // equals on the keypad, and either one with Shift all do nothing.
        add("Ctrl+keypad +", Qt::Key_Plus, CTRL | KEYPAD, false, "grid", "zoomIn");
        add("Ctrl++ off the keypad", Qt::Key_Plus, CTRL, false, "grid", "none");
        add("Ctrl+= on the keypad", Qt::Key_Equal, CTRL | KEYPAD, false, "grid", "none");
        add("Ctrl+Shift+= (a typed plus)", Qt::Key_Plus, CTRL | SHIFT, false, "grid", "none");
        add("Ctrl+Shift+= as equals", Qt::Key_Equal, CTRL | SHIFT, false, "grid", "none");
        add("Ctrl+-", Qt::Key_Minus, CTRL, false, "grid", "zoomOut");
        add("Ctrl+keypad -", Qt::Key_Minus, CTRL | KEYPAD, false, "grid", "zoomOut");
        add("Ctrl+F", Qt::Key_F, CTRL, false, "grid", "search");
        add("Ctrl+F in the field keeps it", Qt::Key_F, CTRL, false, "search", "search");
        add("Ctrl+A", Qt::Key_A, CTRL, false, "grid", "selectAll");
        add("Ctrl+A with nothing focused", Qt::Key_A, CTRL, false, "none", "selectAll");
        // Here the field keeps Ctrl+A for itself, so no item is selected and the field's text is
        // selected instead.
        add("Ctrl+A in the field selects its text", Qt::Key_A, CTRL, false, "search", "none");
        add("Ctrl+F5", Qt::Key_F5, CTRL, false, "grid", "none");
        add("Ctrl+Shift+B", Qt::Key_B, CTRL | SHIFT, false, "grid", "area");
        // Any extra or different modifier, including AltGr's group switch, blocks a shortcut.
        add("Meta+G", Qt::Key_G, Qt::MetaModifier, false, "grid", "none");
        add("Ctrl+Alt+G", Qt::Key_G, CTRL | Qt::AltModifier, false, "grid", "none");
        add("AltGr+Ctrl+G", Qt::Key_G, CTRL | Qt::GroupSwitchModifier, false, "grid", "none");
        add("Ctrl+G", Qt::Key_G, CTRL, false, "grid", "toggle");
        add("a dead key", Qt::Key_Dead_Circumflex, CTRL, false, "grid", "none");
        add("G alone", Qt::Key_G, {}, false, "grid", "none");
    }
    // Each row loads the three tiles, focuses as asked, then builds the expected snapshot from the
    // current one. Only the field that the row's effect names is changed.
    void keysFromEachFocus() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(QString, focus);
        QFETCH(QString, effect);
        quovex::test::ViewFixture fixture(quovex::test::testTileOverrides());
        fixture.container().read(quovex::test::testTilesProvider.notifier()).setState(threeTiles());
        ShortcutWindow shortcuts(fixture);
        shortcuts.focus(focus);
        // Every focus except the search field must leave the field unfocused, or a Ctrl+F row
        // would pass without moving the focus.
        if (focus != "search") {
            QVERIFY(!shortcuts.search->hasFocus());
        }
        // Set before the snapshot so the field has text to select in the Ctrl+A-in-field row.
        shortcuts.search->setText("typed");
        Snapshot expected = shortcuts.snapshot();
        if (effect == "toggle") {
            expected.grid = !expected.grid;
        } else if (effect == "zoomIn") {
            // Relative to the starting zoom, whatever it is: one step adds exactly 0.1.
            expected.zoom += 0.1;
        } else if (effect == "zoomOut") {
            expected.zoom -= 0.1;
        } else if (effect == "search") {
            expected.searchFocused = true;
        } else if (effect == "selectAll") {
            expected.selected = 3;
        } else if (effect == "refresh") {
            ++expected.trigger;
        } else if (effect == "collapse") {
            expected.collapsed = !expected.collapsed;
        } else if (effect == "area") {
            expected.area = !expected.area;
        }
        shortcuts.press(key, Qt::KeyboardModifiers(modifiers), repeat);
        const Snapshot after = shortcuts.snapshot();
        QCOMPARE(after.grid, expected.grid);
        QVERIFY2(qAbs(after.zoom - expected.zoom) < 1e-9, qPrintable(QString::number(after.zoom)));
        QCOMPARE(after.searchFocused, expected.searchFocused);
        QCOMPARE(after.selected, expected.selected);
        QCOMPARE(after.trigger, expected.trigger);
        // Entering list mode also folds the playlist area (the browser's own rule).
        if (effect != "toggle") {
            QCOMPARE(after.collapsed, expected.collapsed);
            QCOMPARE(after.area, expected.area);
        }
        // Only this row also checks the field; the whole "typed" must end up selected.
        if (QTest::currentDataTag() == QByteArray("Ctrl+A in the field selects its text")) {
            QCOMPARE(shortcuts.search->selectedText(), QString("typed"));
        }
    }

    // One press and then seven repeats stop at exactly 1.0, so the zoom is capped there and
    // repeats count as presses. One Ctrl+- then gives 0.9.
    void holdingZoomInStopsAtOne() {
        quovex::test::ViewFixture fixture;
        ShortcutWindow shortcuts(fixture);
        shortcuts.grid->setFocus();
        for (int i = 0; i < 8; ++i) {
            shortcuts.press(Qt::Key_Equal, CTRL, i > 0);
        }
        QCOMPARE(fixture.container().read(browserProvider).gridZoom(), 1.0);
        shortcuts.press(Qt::Key_Minus, CTRL);
        QVERIFY(qAbs(fixture.container().read(browserProvider).gridZoom() - 0.9) < 1e-9);
    }

    // Select-all needs both tiles and grid mode. With no tiles, nothing is selected. With tiles in
    // list mode, nothing again. In grid mode, all three are selected and the current item is the
    // first, "a".
    void selectAllOnlyInGridModeWithTiles() {
        quovex::test::ViewFixture fixture(quovex::test::testTileOverrides());
        ShortcutWindow shortcuts(fixture);
        shortcuts.grid->setFocus();
        shortcuts.press(Qt::Key_A, CTRL);
        QVERIFY(fixture.container().read(browserProvider).selectedItemIds().isEmpty());
        fixture.container().read(quovex::test::testTilesProvider.notifier()).setState(threeTiles());
        fixture.container().read(browserProvider.notifier()).setGridView(false);
        shortcuts.press(Qt::Key_A, CTRL);
        QVERIFY(fixture.container().read(browserProvider).selectedItemIds().isEmpty());
        fixture.container().read(browserProvider.notifier()).setGridView(true);
        shortcuts.press(Qt::Key_A, CTRL);
        const BrowserState state = fixture.container().read(browserProvider);
        QCOMPARE(state.selectedItemIds(), (QSet<QString>{"a", "b", "c"}));
        QCOMPARE(state.selectedItem()->id(), QString("a"));
    }

    // With no other widget focused, the shown handler takes the focus, so Ctrl+G works straight
    // away.
    void theHandlerTakesTheFocusWhenShown() {
        quovex::test::ViewFixture fixture;
        ShortcutWindow shortcuts(fixture);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(shortcuts.handler));
        const Snapshot before = shortcuts.snapshot();
        shortcuts.press(Qt::Key_G, CTRL);
        QCOMPARE(shortcuts.snapshot().grid, !before.grid);
    }

    void withTheSettingOffNothingFires() {
        quovex::test::ViewFixture fixture(quovex::test::testTileOverrides());
        fixture.container().read(quovex::test::testTilesProvider.notifier()).setState(threeTiles());
        // The settings flush is awaited before the flag is changed, so the window is built with
        // shortcuts already off.
        quovex::test::awaitTask(fixture.container().read(settingsProvider.notifier()).flush());
        fixture.container().read(settingsProvider.notifier()).setKeyboardShortcutsEnabled(false);
        QVERIFY(!fixture.container().read(settingsProvider).keyboardShortcutsEnabled());
        ShortcutWindow shortcuts(fixture);
        // With the setting off, the handler refuses focus, and none of the ten keys, Ctrl+, among
        // them, changes any snapshot field.
        QCOMPARE(shortcuts.handler->focusPolicy(), Qt::NoFocus);
        QVERIFY(!shortcuts.handler->hasFocus());
        shortcuts.grid->setFocus();
        const Snapshot before = shortcuts.snapshot();
        for (const auto& [key, mods] :
             std::vector<std::pair<int, Qt::KeyboardModifiers>>{{Qt::Key_G, CTRL},
                                                                {Qt::Key_Equal, CTRL},
                                                                {Qt::Key_Plus, CTRL | KEYPAD},
                                                                {Qt::Key_Minus, CTRL},
                                                                {Qt::Key_F, CTRL},
                                                                {Qt::Key_A, CTRL},
                                                                {Qt::Key_F5, {}},
                                                                {Qt::Key_Comma, CTRL},
                                                                {Qt::Key_B, CTRL},
                                                                {Qt::Key_B, CTRL | SHIFT}}) {
            shortcuts.press(key, mods);
        }
        QCOMPARE(shortcuts.snapshot(), before);
        // Switched on again, they fire.
        fixture.container().read(settingsProvider.notifier()).setKeyboardShortcutsEnabled(true);
        // Lets the handler pick up the changed setting before the key is sent.
        quovex::platform::processPendingEvents();
        shortcuts.press(Qt::Key_G, CTRL);
        QCOMPARE(shortcuts.snapshot().grid, !before.grid);
    }
};

QTEST_MAIN(KeyboardShortcutsTest)
#include "test_keyboard_shortcuts.moc"
