// The playlist sidebar: collapsing, drops on its rows, the menu and the
// create, edit and delete dialogs, and names of every kind.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

#include <algorithm>
#include <vector>

#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/floating_message.h"
#include "app/views/common/window_overlay.h"
#include "app/views/grid/clip_drag.h"
#include "app/views/media/playlist_sidebar.h"
#include "tests/app/views/media/playlist_fixture.h"
#include "tests/app/views/media/window_drag.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::processPendingEvents;
using quovex::test::clipItems;
using quovex::test::idsOf;
using quovex::test::makePlaylist;
using quovex::test::PlaylistWindow;
using quovex::test::WindowDrag;

namespace {

// Used as an ARGB value for List B's colour, to find its swatch in the dialogs, and to check
// colours read back from pixels and from the file.
constexpr QRgb kRed = 0xFFD63031;

// List A ("pa", one clip "a") comes first and is selected by default; List B ("pb", one clip "b")
// is red. Many tests rely on this order.
QList<Playlist> twoPlaylists() {
    return {makePlaylist(QStringLiteral("pa"), QStringLiteral("List A"), clipItems({"a"})),
            makePlaylist(QStringLiteral("pb"), QStringLiteral("List B"), clipItems({"b"}), kRed)};
}

// Each constructor calls open, so the sidebar exists and the window is shown at 600×500 before a
// test takes its first step.
struct Sidebar : PlaylistWindow {
    explicit Sidebar(const QList<Playlist>& playlists = twoPlaylists())
        : PlaylistWindow(playlists) {
        open();
    }
    // Starts from raw file bytes rather than from playlists, which lets tests feed in content that
    // cannot be read.
    explicit Sidebar(const QByteArray& content) : PlaylistWindow(content) { open(); }
    void open() {
        sidebar = new PlaylistSidebar(container());
        add(sidebar);
        show({600, 500});
    }

    // Hidden rows are left out, so a collapsed column gives an empty list; sorting by y makes
    // index 0 the topmost row.
    std::vector<PlaylistItem*> rows() const {
        std::vector<PlaylistItem*> shown;
        for (PlaylistItem* row : window.findChildren<PlaylistItem*>()) {
            if (row->isVisible()) {
                shown.push_back(row);
            }
        }
        std::sort(shown.begin(), shown.end(),
                  [](PlaylistItem* a, PlaylistItem* b) { return a->y() < b->y(); });
        return shown;
    }
    QWidget* header() const {
        return window.findChild<QWidget*>(QStringLiteral("playlistSidebarHeader"));
    }
    QToolButton* addButton() const {
        return window.findChild<QToolButton*>(QStringLiteral("addPlaylistButton"));
    }
    // The dialog open now, if any.
    DialogFrame* dialog() const {
        // A frame whose overlay is closed may still be alive, so it is skipped; the first frame
        // with an open overlay is returned.
        for (DialogFrame* frame : window.findChildren<DialogFrame*>()) {
            const WindowOverlay* overlay = WindowOverlay::of(frame);
            if (overlay && !overlay->isClosed()) {
                return frame;
            }
        }
        return nullptr;
    }
    QLineEdit* nameField() const {
        // Calls dialog() without a check, so a dialog must be open first.
        return dialog()->findChild<QLineEdit*>(QStringLiteral("playlistNameField"));
    }
    // Buttons are matched by their visible text and the first match wins; the result is null when
    // no button has that text.
    QPushButton* button(const QString& text) const {
        for (QPushButton* b : dialog()->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    QWidget* swatch(QRgb color) const {
        // Each swatch holds its colour in an "argb" property, which is compared as an unsigned
        // value with the QRgb.
        for (QWidget* w : dialog()->findChildren<QWidget*>(QStringLiteral("playlistColorSwatch"))) {
            if (w->property("argb").toUInt() == color) {
                return w;
            }
        }
        return nullptr;
    }
    QStringList names() {
        QStringList shown;
        // Held here: a range over a member of the temporary would outlive it.
        const BrowserState current = state();
        for (const Playlist& p : current.playlists()) {
            shown.append(p.name());
        }
        return shown;
    }
    // Moves the fixture's clock forward and then runs pending events, so the timers and animation
    // steps due by that time take effect without waiting in real time.
    void advance(std::chrono::milliseconds by) {
        fixture.clock.advance(by);
        processPendingEvents();
    }
    // Closes what is open over the window.
    void closeDialogs() {
        // Dismisses the topmost overlay over and over until none is left; cleanup requires the
        // live overlay count to be zero, so tests that leave a dialog open end with this.
        while (WindowOverlay* overlay = WindowOverlay::topOver(&window)) {
            overlay->dismiss();
            processPendingEvents();
        }
    }

    // Set by open; null before then.
    PlaylistSidebar* sidebar = nullptr;
};

// Right-clicks the row at (40, 20) and returns the visible menu named playlistMenu, or null. Menus
// left hidden by earlier opens are skipped.
QMenu* openMenu(Sidebar& s, PlaylistItem* row) {
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(40, 20));
    processPendingEvents();
    for (QMenu* menu : s.window.findChildren<QMenu*>(QStringLiteral("playlistMenu"))) {
        if (menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

}  // namespace

class PlaylistSidebarTest : public QObject {
    Q_OBJECT

  private slots:
    // Each test starts in the dark theme, because looksRightInBothThemes changes the theme for its
    // rows.
    void init() { QuovexTheme::apply(QuovexTheme::darkTheme()); }
    // A test that leaves any overlay alive, such as an open dialog, fails here.
    void cleanup() { QCOMPARE(WindowOverlay::liveCount(), 0); }

    // A single-clip playlist reads "1 items". The selection moves on a click, and it shows in the
    // state only after settle.
    void theRowsShowThePlaylistsAndTheSelection() {
        Sidebar s;
        QCOMPARE(int(s.rows().size()), 2);
        QCOMPARE(s.rows()[0]->playlist().name(), QStringLiteral("List A"));
        QVERIFY(s.rows()[0]->isSelected());
        QVERIFY(!s.rows()[1]->isSelected());
        QCOMPARE(s.rows()[1]->detailText(), QStringLiteral("1 items"));
        QTest::mouseClick(s.rows()[1], Qt::LeftButton, {}, QPoint(40, 20));
        s.settle();
        QCOMPARE(s.state().selectedPlaylist()->id(), QStringLiteral("pb"));
        QVERIFY(s.rows()[1]->isSelected());
        QCOMPARE(s.addButton()->toolTip(), QStringLiteral("Add Playlist"));
    }

    void anUnreadableFileIsSaidAndCanBeReadAgain() {
        // The id is a number, while the readable file below uses a string, so this file fails to
        // load and no rows are shown.
        Sidebar s(QByteArray("{\"version\": 1, \"playlists\": [{\"id\": 5}]}"));
        auto* failure = s.window.findChild<FailureView*>(QStringLiteral("playlistLoadFailure"));
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->title(), QStringLiteral("Could not read the playlists file"));
        // In plain words, not the decoder's.
        QCOMPARE(failure->reason(),
                 QStringLiteral("Its content is not in the form this application writes."));
        // Every label in the failure view uses plain text, so text taken from the file is never
        // treated as markup.
        for (const QLabel* label : failure->findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY(s.rows().empty());
        quovex::test::saveScreenshot(&s.window, QStringLiteral("playlist-sidebar-unreadable"));

        // Still unreadable: the message stays.
        auto* retry = failure->findChild<QPushButton*>(QStringLiteral("failureRetryButton"));
        // The click starts a reload of the same unreadable bytes.
        retry->click();
        // Reads run in order: this one ends after the click's.
        quovex::test::awaitTask(s.notifier().reloadPlaylists());
        s.settle();
        QVERIFY(failure->isVisible());
        QVERIFY(s.rows().empty());

        // Mended by hand: read again, the first playlist selected.
        {
            // The inner block closes the QFile, which writes the bytes to disk before the retry
            // reads them.
            QFile file(s.fixture.path(QStringLiteral(".quovex/playlists.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"version": 1, "playlists": [{"id": "p9", "name": "Mended",
                "itemCount": 0, "color": 4285222655, "items": []}]})");
        }
        retry->click();
        // The reload runs asynchronously, so the test polls until a name shows up and only then
        // checks the view.
        QVERIFY(quovex::test::waitUntil([&] { return !s.names().isEmpty(); }));
        s.settle();
        QVERIFY(!failure->isVisible());
        QCOMPARE(s.names(), QStringList{"Mended"});
        QCOMPARE(s.state().selectedPlaylist()->id(), QStringLiteral("p9"));
        QCOMPARE(int(s.rows().size()), 1);
    }

    // In the 200 px column the message wraps; a playlist saved afterwards
    // makes the file readable again, so the message goes.
    void theUnreadableMessageFitsAndGoesWithASuccessfulSave_data() {
        // Each row gives a text scale, the file content and the window height that the view must
        // fit within.
        QTest::addColumn<double>("scale");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("height");
        const QByteArray wrongType("{\"version\": 1, \"playlists\": [{\"id\": 5}]}");
        QTest::newRow("text size 1") << 1.0 << wrongType << 500;
        QTest::newRow("text size 1.2") << 1.2 << wrongType << 500;
        // The window's least height with the strip at its tallest leaves
        // the column little room; the parser's reason is long.
        QTest::newRow("a short column, text size 1.2")
            << 1.2 << QByteArray("{\"version\": 1, \"playlists\": [{\"id\": tru") << 150;
    }
    void theUnreadableMessageFitsAndGoesWithASuccessfulSave() {
        QFETCH(double, scale);
        QFETCH(QByteArray, content);
        QFETCH(int, height);
        setTextScale(scale);
        // The text scale is global; the scope guard puts it back to 1.0 even when a QVERIFY leaves
        // the test early.
        const auto restore = qScopeGuard([] { setTextScale(1.0); });
        Sidebar s(content);
        // The window is resized after construction so that the sidebar is laid out at the row's
        // height.
        s.window.resize(600, height);
        processPendingEvents();
        quovex::test::saveScreenshot(
            &s.window,
            QStringLiteral("playlist-sidebar-unreadable-%1").arg(QTest::currentDataTag()));
        auto* failure = s.window.findChild<QWidget*>(QStringLiteral("playlistLoadFailure"));
        QVERIFY(failure->isVisible());
        for (QLabel* label : failure->findChildren<QLabel*>()) {
            // The reason may stop at its greatest height, its start shown.
            QVERIFY2(label->height() >=
                         std::min(label->heightForWidth(label->width()), label->maximumHeight()),
                     qPrintable(label->text()));
            // A label cut short by that cap must be top-aligned, so the start of its text stays
            // visible.
            QVERIFY(label->height() >= label->heightForWidth(label->width()) ||
                    label->alignment().testFlag(Qt::AlignTop));
            QVERIFY(failure->rect().contains(label->geometry()));
        }
        auto* retry = failure->findChild<QPushButton*>(QStringLiteral("failureRetryButton"));
        QVERIFY(failure->rect().contains(retry->geometry()));
        // The retry button must lie inside the view and must not be squeezed below its size hint.
        QVERIFY(retry->height() >= retry->sizeHint().height());

        // Creating a playlist writes a readable file, and that clears the failure message.
        quovex::test::awaitTask(s.notifier().createPlaylist(QStringLiteral("Fresh"), Qt::red));
        QVERIFY(quovex::test::waitUntil([&] { return !failure->isVisible(); }));
        QCOMPARE(s.names(), QStringList{"Fresh"});
    }

    void theColumnCollapsesToItsLabelAndBack() {
        Sidebar s;
        QCOMPARE(s.sidebar->width(), 200);
        // Clicking the header flips the collapsed state at once, while the width follows the
        // fixture's clock.
        QTest::mouseClick(s.header(), Qt::LeftButton, {}, QPoint(100, 18));
        s.settle();
        QVERIFY(s.state().isPlaylistCollapsed());
        // Halfway the list still shows.
        s.advance(80ms);
        // After 80 ms the width is 115, so the list still shows; after 160 ms it has reached 40
        // and the list is gone.
        QCOMPARE(s.sidebar->width(), 115);
        QVERIFY(s.sidebar->showsList());
        s.advance(80ms);
        QCOMPARE(s.sidebar->width(), 40);
        QVERIFY(!s.sidebar->showsList());
        QVERIFY(s.rows().empty());
        QVERIFY(
            s.window.findChild<QWidget*>(QStringLiteral("collapsedPlaylistLabel"))->isVisible());
        QVERIFY(!s.addButton()->isVisible());
        quovex::test::saveScreenshot(&s.window, QStringLiteral("playlist-sidebar-collapsed"));

        // Back: the list returns as soon as the width passes 60.
        QTest::mouseClick(s.header(), Qt::LeftButton, {}, QPoint(20, 18));
        s.settle();
        QVERIFY(!s.state().isPlaylistCollapsed());
        // Twelve frames of 16 ms cover the expansion from 40 to 200; in every frame both the list
        // and the rows show exactly when the width is above 60.
        for (int frame = 0; frame < 12; ++frame) {
            s.advance(16ms);
            QCOMPARE(s.sidebar->showsList(), s.sidebar->width() > 60);
            QCOMPARE(!s.rows().empty(), s.sidebar->width() > 60);
        }
        QCOMPARE(s.sidebar->width(), 200);
        QVERIFY(s.addButton()->isVisible());
    }

    void tilesDroppedOnARowGoToThatPlaylist() {
        Sidebar s;
        PlaylistItem* target = s.rows()[1];
        // The mime data is tagged with the window's own source, which the sidebar accepts.
        WindowDrag drag(&s.window, mediaItemsMimeData(clipItems({"b", "x", "y"}), s.source));
        QVERIFY(drag.moveTo(target, QPoint(60, 20)));
        // While tiles hover over a row, the row holds the number of tiles being dragged.
        QCOMPARE(target->hoverCount(), std::optional<int>(3));
        QVERIFY(drag.dropAt(target, QPoint(60, 20)));
        s.settle();
        // A drop selects the playlist it lands on.
        QCOMPARE(s.state().selectedPlaylist()->id(), QStringLiteral("pb"));
        QCOMPARE(idsOf(s.state().playlistItems()), (QStringList{"b", "x", "y"}));
        // Every dropped tile counts, the one already there too, in the playlist's colour.
        QCOMPARE(floatingMessageText(s.sidebar),
                 std::optional<QString>("Added 3 item(s) to List B"));
        auto* message = s.window.findChild<QWidget*>(QStringLiteral("floatingMessage"));
        // The message is drawn in the target playlist's colour: the pixel at x 8, halfway down, is
        // kRed.
        QCOMPARE(message->grab().toImage().pixelColor(8, message->height() / 2),
                 QColor::fromRgba(kRed));
        // The playlist left was saved before the switch, the new one after.
        QCOMPARE(s.fileItemIds(QStringLiteral("pa")), QStringList{"a"});
        QCOMPARE(s.fileItemIds(QStringLiteral("pb")), (QStringList{"b", "x", "y"}));
        // After 1100 ms on the fixture's clock the floating message is gone.
        s.advance(1100ms);
        QVERIFY(!floatingMessageText(s.sidebar));
    }

    void aRowHoveredByTilesShowsWhatWouldBeAdded_data() {
        QTest::addColumn<QStringList>("tiles");
        QTest::addColumn<QString>("text");
        // One tile gives the singular "item" and two give the plural.
        QTest::newRow("one tile") << QStringList{"x"} << "+1 item";
        QTest::newRow("two tiles") << QStringList{"x", "y"} << "+2 items";
    }
    void aRowHoveredByTilesShowsWhatWouldBeAdded() {
        QFETCH(QStringList, tiles);
        QFETCH(QString, text);
        Sidebar s;
        PlaylistItem* red = s.rows()[1];
        // The idle colour is sampled at (30, 6) before any drag, to compare with the tinted colour
        // below.
        const QColor idle = red->grab().toImage().pixelColor(30, 6);
        {
            WindowDrag drag(&s.window, mediaItemsMimeData(clipItems(tiles), s.source));
            QVERIFY(drag.moveTo(red, QPoint(60, 20)));
            QCOMPARE(red->detailText(), text);
            // Tinted in the playlist's red.
            const QColor tinted = red->grab().toImage().pixelColor(30, 6);
            QVERIFY(tinted != idle);
            // The tint counts as red when the red channel exceeds both green and blue by more than
            // 20.
            QVERIFY(tinted.red() > tinted.green() + 20 && tinted.red() > tinted.blue() + 20);
            if (tiles.size() == 2) {
                quovex::test::saveScreenshot(&s.window, QStringLiteral("playlist-sidebar-hover"));
            }
        }
        // The drag object is destroyed at the end of the block, which ends the hover, so the
        // detail text and the hover count go back to their idle values.
        QCOMPARE(red->detailText(), QStringLiteral("1 items"));
        QVERIFY(!red->hoverCount());
    }

    // Two drops are refused: one whose mime data names another widget as its source, and one
    // holding the same bytes in a plain QMimeData not made by mediaItemsMimeData. The selection
    // and List B's saved items stay as they were.
    void dragsFromOutsideThisWindowAreRefused() {
        Sidebar s;
        QWidget other;
        WindowDrag drag(&s.window, mediaItemsMimeData(clipItems({"x"}), &other));
        QVERIFY(!drag.dropAt(s.rows()[1], QPoint(60, 20)));
        auto* foreign = new QMimeData;
        std::unique_ptr<QMimeData> ours(mediaItemsMimeData(clipItems({"x"}), s.source));
        foreign->setData(QString::fromLatin1(kMediaItemsMimeType),
                         ours->data(QString::fromLatin1(kMediaItemsMimeType)));
        WindowDrag outside(&s.window, foreign);
        QVERIFY(!outside.dropAt(s.rows()[1], QPoint(60, 20)));
        s.settle();
        QCOMPARE(s.state().selectedPlaylist()->id(), QStringLiteral("pa"));
        QCOMPARE(s.fileItemIds(QStringLiteral("pb")), QStringList{"b"});
    }

    void theCreateDialogTakesATrimmedNameAndAColour() {
        Sidebar s;
        s.addButton()->click();
        processPendingEvents();
        QVERIFY(s.dialog());
        QCOMPARE(s.dialog()->title(), QStringLiteral("Create Playlist"));
        // The collapse toggle stayed where it was.
        QVERIFY(!s.state().isPlaylistCollapsed());
        QLineEdit* field = s.nameField();
        // The name field has focus with its default text selected, so typing replaces that text.
        QVERIFY(field->hasFocus());
        QCOMPARE(field->selectedText(), QStringLiteral("New Playlist"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Playlist name"));
        QVERIFY(s.button(QStringLiteral("Cancel")));
        quovex::test::saveScreenshot(&s.window, QStringLiteral("playlist-create-dialog"));

        // Blank: nothing happens and the dialog stays.
        field->setText(QStringLiteral("   "));
        s.button(QStringLiteral("Create"))->click();
        s.settle();
        QVERIFY(s.dialog());
        QTest::keyClick(field, Qt::Key_Return);
        s.settle();
        QVERIFY(s.dialog());
        QCOMPARE(s.names(), (QStringList{"List A", "List B"}));

        // Enter acts as Create.
        QTest::mouseClick(s.swatch(0xFF0984E3), Qt::LeftButton);
        field->setText(QStringLiteral("  Dailies  "));
        QTest::keyClick(field, Qt::Key_Return);
        s.settle();
        QVERIFY(!s.dialog());
        QCOMPARE(s.names(), (QStringList{"List A", "List B", "Dailies"}));
        // The new playlist keeps the surrounding spaces trimmed from its name and the chosen
        // colour, and it is appended last.
        QCOMPARE(s.state().playlists().last().color().rgba(), 0xFF0984E3u);
        // Appended, not selected.
        QCOMPARE(s.state().selectedPlaylist()->id(), QStringLiteral("pa"));
        QCOMPARE(int(s.rows().size()), 3);
        // The file holds all three playlists right after creation.
        QCOMPARE(s.file()["playlists"].size(), 3u);
    }

    void theCreateDialogsDefaultColourAndCancel() {
        Sidebar s;
        s.addButton()->click();
        processPendingEvents();
        // Creating at once takes the default name and the default colour.
        s.button(QStringLiteral("Create"))->click();
        s.settle();
        QCOMPARE(s.names().last(), QStringLiteral("New Playlist"));
        QCOMPARE(s.state().playlists().last().color().rgba(), 0xFF6B4EFFu);
        s.addButton()->click();
        processPendingEvents();
        // Cancel adds nothing, so the count stays at the three from the create above.
        s.button(QStringLiteral("Cancel"))->click();
        s.settle();
        QVERIFY(!s.dialog());
        QCOMPARE(int(s.names().size()), 3);
    }

    void theMenuRenamesAndRecolours() {
        // The single playlist's colour is not one of the swatches; the first edit must keep it.
        Sidebar s({makePlaylist(QStringLiteral("pa"), QStringLiteral("List A"), {}, 0xFF123456)});
        QMenu* menu = openMenu(s, s.rows()[0]);
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QAction* rename = menu->actions()[0];
        QAction* remove = menu->actions()[1];
        QCOMPARE(rename->text(), QStringLiteral("Rename"));
        // Each action carries a data key alongside its visible text.
        QCOMPARE(rename->data().toString(), QStringLiteral("rename"));
        QCOMPARE(remove->text(), QStringLiteral("Delete"));
        QCOMPARE(remove->data().toString(), QStringLiteral("delete"));
        // Delete is drawn in red, as a widget of its own.
        auto* entry = qobject_cast<QWidgetAction*>(remove)->defaultWidget();
        const QImage drawn = entry->grab().toImage();
        bool red = false;
        // The scan stops at the first pixel that exactly matches the destructive brand colour.
        for (int x = 0; x < drawn.width() && !red; ++x) {
            for (int y = 0; y < drawn.height() && !red; ++y) {
                red = drawn.pixelColor(x, y) == QColor(brand::destructive);
            }
        }
        QVERIFY(red);
        rename->trigger();
        processPendingEvents();
        QCOMPARE(s.dialog()->title(), QStringLiteral("Edit Playlist"));
        QCOMPARE(s.nameField()->text(), QStringLiteral("List A"));
        // Unlike the create dialog, the edit dialog opens with nothing selected in the name field.
        QVERIFY(s.nameField()->selectedText().isEmpty());
        QVERIFY(s.button(QStringLiteral("Save")));

        // A colour outside the swatches stays unless one is chosen.
        s.nameField()->setText(QStringLiteral(" Renamed "));
        s.button(QStringLiteral("Save"))->click();
        s.settle();
        QCOMPARE(s.names(), QStringList{"Renamed"});
        QCOMPARE(s.state().selectedPlaylist()->name(), QStringLiteral("Renamed"));
        QCOMPARE(s.state().playlists().first().color().rgba(), 0xFF123456u);

        // A second rename checks that a blank name keeps the dialog open, then changes only the
        // colour.
        openMenu(s, s.rows()[0])->actions()[0]->trigger();
        processPendingEvents();
        s.nameField()->setText(QStringLiteral("   "));
        QTest::keyClick(s.nameField(), Qt::Key_Return);
        s.settle();
        QVERIFY(s.dialog());
        s.nameField()->setText(QStringLiteral("Renamed"));
        QTest::mouseClick(s.swatch(kRed), Qt::LeftButton);
        // Key_Enter, sent by the keypad, submits the dialog just as Return does.
        QTest::keyClick(s.nameField(), Qt::Key_Enter);
        s.settle();
        QVERIFY(!s.dialog());
        QCOMPARE(s.state().playlists().first().color().rgba(), kRed);
        // The file stores the colour as an integer; read back as QRgb, it equals kRed.
        QCOMPARE(QColor::fromRgba(QRgb(s.file()["playlists"][0]["color"].get<qint64>())).rgba(),
                 kRed);
    }

    void deletingAsksFirst() {
        Sidebar s;
        openMenu(s, s.rows()[0])->actions()[1]->trigger();
        processPendingEvents();
        QCOMPARE(s.dialog()->title(), QStringLiteral("Delete Playlist"));
        auto* text = s.dialog()->findChild<QLabel*>(QStringLiteral("deletePlaylistText"));
        // The confirmation quotes the playlist's name and is the only step before deletion.
        QCOMPARE(text->text(), QStringLiteral("Are you sure you want to delete \"List A\"?\n"
                                              "This action cannot be undone."));
        quovex::test::saveScreenshot(&s.window, QStringLiteral("playlist-delete-dialog"));
        s.button(QStringLiteral("Cancel"))->click();
        s.settle();
        QCOMPARE(s.names(), (QStringList{"List A", "List B"}));

        openMenu(s, s.rows()[0])->actions()[1]->trigger();
        processPendingEvents();
        s.button(QStringLiteral("Delete"))->click();
        s.settle();
        QVERIFY(!s.dialog());
        QCOMPARE(s.names(), QStringList{"List B"});
        // The selected one went: the first remaining takes its place.
        QCOMPARE(s.state().selectedPlaylist()->id(), QStringLiteral("pb"));
        QCOMPARE(floatingMessageText(s.sidebar), std::optional<QString>("Deleted \"List A\""));
        QCOMPARE(s.file()["playlists"].size(), 1u);
        // The deletion message lasts longer than the 1100 ms used for the drop message; after 2100
        // ms it is gone.
        s.advance(2100ms);
        QVERIFY(!floatingMessageText(s.sidebar));
    }

    void oddNamesPassThroughUnchanged_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("quotes") << QStringLiteral("the \"best\" 'takes'");
        QTest::newRow("newline") << QStringLiteral("two\nlines");
        QTest::newRow("emoji") << QStringLiteral("🎬 clips 🎞️");
        QTest::newRow("right to left") << QStringLiteral("قائمة التشغيل");
        QTest::newRow("markup") << QStringLiteral("<b>x</b>");
        QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry");
        // A 10,000-character name checks that long names are neither cut short nor refused when
        // saved.
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('n'));
    }
    void oddNamesPassThroughUnchanged() {
        QFETCH(QString, name);
        // The test starts with no playlists, so the new one is at index 0 in the state, in the
        // file and among the rows.
        Sidebar s(QList<Playlist>{});
        s.addButton()->click();
        processPendingEvents();
        s.nameField()->setText(name);
        s.button(QStringLiteral("Create"))->click();
        s.settle();
        QCOMPARE(s.names(), QStringList{name});
        QCOMPARE(QString::fromStdString(s.file()["playlists"][0]["name"].get<std::string>()), name);

        // Read again by a new start.
        quovex::platform::state::ProviderContainer restarted(s.fixture.baseOverrides());
        auto again = std::make_unique<PlaylistSidebar>(restarted);
        s.add(again.get());
        // The test waits for the notifier's flush task so that the state has been read before it
        // is checked.
        quovex::test::awaitTask(restarted.read(browserProvider.notifier()).flush());
        processPendingEvents();
        QCOMPARE(restarted.read(browserProvider).playlists().size(), 1);
        QCOMPARE(restarted.read(browserProvider).playlists().first().name(), name);
        PlaylistItem* row = again->findChild<PlaylistItem*>();
        QVERIFY(row);
        QCOMPARE(row->playlist().name(), name);
        QCOMPARE(row->toolTip(), name);
        // One line in the row, cut to fit: the row keeps its height.
        QCOMPARE(row->height(), s.rows()[0]->height());

        // The confirmation shows it as plain text.
        openMenu(s, s.rows()[0])->actions()[1]->trigger();
        processPendingEvents();
        auto* text = s.dialog()->findChild<QLabel*>(QStringLiteral("deletePlaylistText"));
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(text->text().contains(name));
        // Closes the open confirmation so that cleanup's check for live overlays passes.
        s.closeDialogs();
    }

    void looksRightInBothThemes_data() { quovex::test::addThemeRows(); }
    void looksRightInBothThemes() {
        const bool dark = quovex::test::applyRowTheme();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QList<Playlist> playlists = twoPlaylists();
        playlists.append(makePlaylist(QStringLiteral("pc"),
                                      QStringLiteral("A playlist with a very long name indeed"),
                                      clipItems({"c", "d", "e"}), 0xFF00B894));
        playlists.append(makePlaylist(QStringLiteral("pd"), QStringLiteral("Tom & Jerry <b>x</b>"),
                                      {}, 0xFFFDAB46));
        // Four playlists: the two defaults, one with a long name and three clips, and one empty
        // playlist whose name holds an ampersand and markup.
        Sidebar s(playlists);
        s.window.resize(600, 420);
        processPendingEvents();
        quovex::test::saveScreenshot(&s.window, QStringLiteral("playlist-sidebar-") + theme);
        openMenu(s, s.rows()[2]);
        processPendingEvents();
        // The menu is checked before it is used, so the screenshots that follow are still taken
        // when it did not open.
        if (QMenu* menu = s.window.findChild<QMenu*>(QStringLiteral("playlistMenu"))) {
            quovex::test::saveScreenshot(menu, QStringLiteral("playlist-menu-") + theme);
            // Rename opens the edit dialog for the last screenshot; closeDialogs then dismisses
            // it.
            menu->actions()[0]->trigger();
            processPendingEvents();
        }
        quovex::test::saveScreenshot(&s.window, QStringLiteral("playlist-edit-dialog-") + theme);
        s.closeDialogs();
    }
};

// QTEST_MAIN creates the application and runs init, the slot and cleanup for each test and each
// data row.
QTEST_MAIN(PlaylistSidebarTest)
#include "test_playlist_sidebar.moc"
