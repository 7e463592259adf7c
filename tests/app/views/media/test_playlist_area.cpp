// The playlist strip: its clip edge, drops of tiles and clips, the keyboard,
// the resize handle and what it shows for long playlists.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <vector>

#include "app/providers/browser_provider.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/window_overlay.h"
#include "app/views/grid/clip_drag.h"
#include "app/views/media/image_viewer.h"
#include "app/views/media/playlist_area.h"
#include "app/views/media/playlist_clip.h"
#include "tests/app/views/media/playlist_fixture.h"
#include "tests/app/views/media/window_drag.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
using quovex::test::clipItem;
using quovex::test::clipItems;
using quovex::test::idsOf;
using quovex::test::makePlaylist;
using quovex::test::PlaylistWindow;
using quovex::test::WindowDrag;

namespace {

// The strip under a stand-in for the grid, on playlist "p1" holding `ids`.
struct Strip : PlaylistWindow {
    // Builds one playlist "p1" named "Shots" from `ids` (four clips by default) and shows the
    // strip at `size`, 900 by 260 unless a test asks for another size.
    explicit Strip(const QStringList& ids = {"a", "b", "c", "d"}, QSize size = {900, 260})
        : PlaylistWindow(
              {makePlaylist(QStringLiteral("p1"), QStringLiteral("Shots"), clipItems(ids))}) {
        area = new PlaylistArea(container());
        add(area, 0);
        show(size);
    }

    // Looks up the clip row's scroll area by object name. findChild gives null when there is no
    // such child, and the empty-strip test checks that the row exists once clips arrive.
    QAbstractScrollArea* row() const {
        return window.findChild<QAbstractScrollArea*>(QStringLiteral("playlistItems"));
    }
    // The clips shown, left to right.
    std::vector<PlaylistClip*> clips() const {
        std::vector<PlaylistClip*> shown;
        // Hidden clip widgets are skipped, so that only the clips shown count.
        for (PlaylistClip* clip : window.findChildren<PlaylistClip*>()) {
            if (clip->isVisible()) {
                shown.push_back(clip);
            }
        }
        // findChildren does not give layout order, so the clips are sorted by x to match their
        // order on screen.
        std::sort(shown.begin(), shown.end(),
                  [](PlaylistClip* a, PlaylistClip* b) { return a->x() < b->x(); });
        return shown;
    }
    // The middle of gap k, in the row's viewport, found from the clips shown.
    QPoint gapCentre(int k) const {
        const std::vector<PlaylistClip*> shown = clips();
        // Gap k lies just left of clip k; any k at or past the clip count means the gap after the
        // last clip. The 6 is half the 12-pixel spacing used in the scroll test. With the row
        // unscrolled, the first clip starts at x 12, so gap 0 is at x 6. This needs at least one
        // clip shown.
        const int x = k < int(shown.size()) ? shown[size_t(k)]->x() - 6
                                            : shown.back()->geometry().right() + 1 + 6;
        // The vertical middle of the viewport, so the point is inside the clips' band.
        return {x, row()->viewport()->height() / 2};
    }
    // The playlist order as the state holds it, not as the widgets show it.
    QStringList itemIds() { return idsOf(state().playlistItems()); }
    QWidget* widget(const char* name) const {
        return window.findChild<QWidget*>(QString::fromLatin1(name));
    }
    // A key press sent to the clip row; whether the row took it.
    bool press(int key) {
        // A QKeyEvent starts out accepted, so it is ignored first. That way isAccepted afterwards
        // reports only whether the row's handler took the key.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        event.ignore();
        QApplication::sendEvent(row(), &event);
        // Lets the state changes from the key reach the widgets before the caller reads them.
        settle();
        return event.isAccepted();
    }

    // Set once in the constructor; the tests use it to grab the strip's pixels.
    PlaylistArea* area = nullptr;
};

}  // namespace

class PlaylistAreaTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest runs init before every test function, so each test starts in the dark theme. The
    // theme test then switches the theme per row.
    void init() { QuovexTheme::apply(QuovexTheme::darkTheme()); }

    void theClipEdgeFollowsHeightAndZoom_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("edge");
        // Each row gives a height, a zoom and the expected clip edge. At height 140, zoom 0.5
        // gives 90 and zoom 1 gives 135, one and a half times as much.
        QTest::newRow("start") << 140.0 << 0.5 << 90.0;
        QTest::newRow("lower bound") << 100.0 << 0.0 << 60.0;
        QTest::newRow("upper bound") << 400.0 << 1.0 << 300.0;
        QTest::newRow("zoom 0 halves the inner bound") << 300.0 << 0.0 << 100.0;
        QTest::newRow("zoom 1 one and a half") << 140.0 << 1.0 << 135.0;
    }
    void theClipEdgeFollowsHeightAndZoom() {
        QFETCH(double, height);
        QFETCH(double, zoom);
        QFETCH(double, edge);
        QCOMPARE(PlaylistArea::itemSizeFor(height, zoom), edge);
    }

    void theHeaderShowsNameCountAndZoom() {
        Strip strip({"a"});
        QWidget* title = strip.widget("playlistTitle");
        QCOMPARE(title->accessibleName(), QStringLiteral("Shots"));
        // Also for one clip.
        QCOMPARE(title->accessibleDescription(), QStringLiteral("1 items"));
        auto* slider = strip.window.findChild<QSlider*>(QStringLiteral("playlistZoomSlider"));
        // The slider works in hundredths of the zoom: the starting value 50 is zoom 0.5, and
        // setting 80 below yields zoom 0.8.
        QCOMPARE(slider->value(), 50);
        slider->setValue(80);
        strip.settle();
        QCOMPARE(strip.state().playlistZoom(), 0.8);
        // At zoom 0.8 the clip edge grows to 117 pixels.
        QCOMPARE(strip.clips().front()->width(), 117);

        auto* minimize =
            strip.window.findChild<QToolButton*>(QStringLiteral("minimizePlaylistButton"));
        QCOMPARE(minimize->toolTip(), QStringLiteral("Minimize playlist"));
        minimize->click();
        // Minimizing only flips the shared flag that says whether the playlist area is shown.
        QVERIFY(!strip.state().showPlaylistArea());
    }

    void withoutAPlaylistTheHeaderSaysSo() {
        // A window with no playlists at all, so the header falls back to its placeholder title.
        PlaylistWindow window;
        auto* area = new PlaylistArea(window.container());
        window.add(area, 0);
        window.show({700, 220});
        QCOMPARE(
            window.window.findChild<QWidget*>(QStringLiteral("playlistTitle"))->accessibleName(),
            QStringLiteral("No Playlist Selected"));
        QVERIFY(window.window.findChild<QWidget*>(QStringLiteral("emptyPlaylist")));
        // Edits without a playlist stay in memory.
        window.notifier().addToPlaylist(clipItem(QStringLiteral("x")));
        window.settle();
        QCOMPARE(window.window.findChild<QWidget*>(QStringLiteral("playlistTitle"))
                     ->accessibleDescription(),
                 QStringLiteral("1 items"));
        QVERIFY(window.file().is_null());
    }

    void aClipDroppedOnAGapMovesThere_data() {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("order");
        const QStringList same{"a", "b", "c", "d"};
        // Gap k sits before clip k, so a clip's own gaps are k and k+1. Dropping on either is
        // refused and the order stays the same.
        QTest::newRow("0 onto gap 0: its own left gap") << 0 << 0 << false << same;
        QTest::newRow("0 onto gap 1: its own right gap") << 0 << 1 << false << same;
        // Clip 0 leaves its slot and goes before the old clip 3. After its removal that slot is
        // index 2, giving b, c, a, d.
        QTest::newRow("0 onto gap 3 ends at 2")
            << 0 << 3 << true << QStringList{"b", "c", "a", "d"};
        QTest::newRow("0 onto gap 4 ends last")
            << 0 << 4 << true << QStringList{"b", "c", "d", "a"};
        QTest::newRow("3 onto gap 0 becomes first")
            << 3 << 0 << true << QStringList{"d", "a", "b", "c"};
        QTest::newRow("2 onto gap 1") << 2 << 1 << true << QStringList{"a", "c", "b", "d"};
        QTest::newRow("3 onto gap 3: its own left gap") << 3 << 3 << false << same;
    }
    void aClipDroppedOnAGapMovesThere() {
        QFETCH(int, dragged);
        QFETCH(int, gap);
        QFETCH(bool, accepted);
        QFETCH(QStringList, order);
        Strip strip;
        QCOMPARE(int(strip.clips().size()), 4);
        // The payload carries the clip's index and the clip widget as its source, and it is sent
        // as a move.
        PlaylistClip* source = strip.clips()[size_t(dragged)];
        WindowDrag drag(&strip.window, playlistIndexMimeData(source->index(), source),
                        Qt::MoveAction);
        // dropAt reports whether the drop was accepted; a refused drop must leave the order
        // untouched.
        QCOMPARE(drag.dropAt(strip.row()->viewport(), strip.gapCentre(gap)), accepted);
        strip.settle();
        QCOMPARE(strip.itemIds(), order);
        // The file holds the new order.
        QCOMPARE(strip.fileItemIds(QStringLiteral("p1")), order);
    }

    void aClipOverAClipOrOutsideTheRowIsRefused() {
        Strip strip;
        PlaylistClip* first = strip.clips()[0];
        WindowDrag drag(&strip.window, playlistIndexMimeData(0, first), Qt::MoveAction);
        // Hovering over a clip is refused, while the gap after clip 2 is taken. A clip dropped on
        // the header is refused too, so clips reorder only through gaps.
        QVERIFY(!drag.moveTo(strip.clips()[2], QPoint(20, 20)));
        QVERIFY(drag.moveTo(strip.row()->viewport(), strip.gapCentre(3)));
        QVERIFY(!drag.dropAt(strip.widget("playlistHeader"), QPoint(200, 10)));
        strip.settle();
        QCOMPARE(strip.itemIds(), (QStringList{"a", "b", "c", "d"}));
    }

    void tilesDroppedAnywhereAreAppendedWithoutRepeats_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("between clips") << "gap";
        // Unlike clips, tiles are taken over every part of the strip, even over a clip.
        QTest::newRow("on a clip") << "clip";
        QTest::newRow("on the header") << "header";
        QTest::newRow("on the resize handle") << "handle";
    }
    void tilesDroppedAnywhereAreAppendedWithoutRepeats() {
        QFETCH(QString, where);
        Strip strip({"a", "b"});
        QWidget* over = strip.row()->viewport();
        QPoint at = strip.gapCentre(1);
        if (where == "clip") {
            over = strip.clips()[0];
            at = QPoint(30, 30);
        } else if (where == "header") {
            over = strip.widget("playlistHeader");
            at = QPoint(300, 14);
        } else if (where == "handle") {
            over = strip.widget("playlistResizeHandle");
            at = QPoint(300, 3);
        }
        WindowDrag drag(&strip.window,
                        mediaItemsMimeData(clipItems({"x", "a", "y"}), strip.source));
        QVERIFY(drag.moveTo(over, at));
        // Lets the hover highlight paint before the strip's pixels are grabbed.
        processPendingEvents();
        // The whole strip is marked while tiles hover over it.
        QCOMPARE(strip.area->grab().toImage().pixelColor(0, 0), QColor(brand::accent));
        QVERIFY(drag.dropAt(over, at));
        strip.settle();
        QCOMPARE(strip.itemIds(), (QStringList{"a", "b", "x", "y"}));
        QCOMPARE(strip.fileItemIds(QStringLiteral("p1")), (QStringList{"a", "b", "x", "y"}));
        // After the drop the accent highlight is gone again.
        QVERIFY(strip.area->grab().toImage().pixelColor(0, 0) != QColor(brand::accent));
    }

    void theEmptyStripTakesTilesAndSaysHowMany() {
        // An explicit empty list, not the default four clips, so the strip shows its empty-state
        // label.
        Strip strip(QStringList{});
        QWidget* empty = strip.widget("emptyPlaylist");
        QVERIFY(empty);
        QCOMPARE(empty->accessibleName(), QStringLiteral("Drag clips here to add to playlist"));
        {
            // Once `one` is destroyed at the end of this block, the label is back to its idle
            // text.
            WindowDrag one(&strip.window, mediaItemsMimeData(clipItems({"x"}), strip.source));
            QVERIFY(one.moveTo(empty, empty->rect().center()));
            // The label uses the singular "item" for one tile; three tiles below give "3 items".
            QCOMPARE(empty->accessibleName(), QStringLiteral("Drop to add item to playlist"));
            // Only the innermost target is marked.
            QVERIFY(strip.area->grab().toImage().pixelColor(0, 0) != QColor(brand::accent));
        }
        QCOMPARE(empty->accessibleName(), QStringLiteral("Drag clips here to add to playlist"));
        WindowDrag three(&strip.window,
                         mediaItemsMimeData(clipItems({"x", "y", "z"}), strip.source));
        QVERIFY(three.moveTo(empty, empty->rect().center()));
        QCOMPARE(empty->accessibleName(), QStringLiteral("Drop to add 3 items to playlist"));
        QVERIFY(three.dropAt(empty, empty->rect().center()));
        strip.settle();
        QCOMPARE(strip.itemIds(), (QStringList{"x", "y", "z"}));
        // After the first drop the clip row exists in place of the empty label.
        QVERIFY(strip.row());
    }

    void dragsFromOutsideThisWindowAreRefused_data() {
        QTest::addColumn<QString>("from");
        QTest::newRow("another application") << "application";
        QTest::newRow("another window") << "window";
        QTest::newRow("an empty list") << "empty";
    }
    void dragsFromOutsideThisWindowAreRefused() {
        QFETCH(QString, from);
        Strip strip({"a"});
        QWidget other;
        QMimeData* data = nullptr;
        if (from == "application") {
            // The same bytes, but not made by this process.
            std::unique_ptr<QMimeData> ours(mediaItemsMimeData(clipItems({"x"}), strip.source));
            data = new QMimeData;
            data->setData(QString::fromLatin1(kMediaItemsMimeType),
                          ours->data(QString::fromLatin1(kMediaItemsMimeType)));
        } else if (from == "window") {
            // The drag's source is a widget outside the strip's window.
            data = mediaItemsMimeData(clipItems({"x"}), &other);
        } else {
            // A valid payload with no items in it.
            data = mediaItemsMimeData({}, strip.source);
        }
        WindowDrag drag(&strip.window, data);
        // Each kind of payload is refused both over the header and over a gap.
        QVERIFY(!drag.dropAt(strip.widget("playlistHeader"), QPoint(300, 14)));
        QVERIFY(!drag.dropAt(strip.row()->viewport(), strip.gapCentre(0)));
        strip.settle();
        QCOMPARE(strip.itemIds(), QStringList{"a"});

        // A clip position from elsewhere does not reorder either.
        WindowDrag clip(&strip.window, playlistIndexMimeData(0, &other), Qt::MoveAction);
        QVERIFY(!clip.moveTo(strip.row()->viewport(), strip.gapCentre(1)));
    }

    void aPayloadIsDecodedOncePerDrag() {
        Strip strip({"a"});
        WindowDrag drag(&strip.window, mediaItemsMimeData(clipItems({"x", "y"}), strip.source));
        QVERIFY(drag.moveTo(strip.widget("playlistHeader"), QPoint(300, 14)));
        // What arrives later is not read again: the list decoded at the start stands.
        drag.data()->setData(QString::fromLatin1(kMediaItemsMimeType), QByteArray("[{"));
        QVERIFY(drag.moveTo(strip.row()->viewport(), strip.gapCentre(1)));
        QVERIFY(drag.dropAt(strip.widget("playlistHeader"), QPoint(320, 14)));
        strip.settle();
        QCOMPARE(strip.itemIds(), (QStringList{"a", "x", "y"}));
    }

    void keys_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<QString>("selectedAfter");
        QTest::addColumn<QStringList>("itemsAfter");
        const QStringList all{"a", "b", "c", "d"};
        // The empty string means nothing is selected. Right and Down then act as if the first clip
        // were selected and move to the second.
        QTest::newRow("Right without selection selects the second")
            << "" << int(Qt::Key_Right) << true << "b" << all;
        QTest::newRow("Down without selection selects the second")
            << "" << int(Qt::Key_Down) << true << "b" << all;
        QTest::newRow("Left without selection selects the first")
            << "" << int(Qt::Key_Left) << true << "a" << all;
        QTest::newRow("Right on the last keeps it")
            << "d" << int(Qt::Key_Right) << true << "d" << all;
        QTest::newRow("Up moves left") << "c" << int(Qt::Key_Up) << true << "b" << all;
        // "z" is not in the playlist, so the strip treats it like the first clip and Right selects
        // "b".
        QTest::newRow("a selection outside the strip counts as the first")
            << "z" << int(Qt::Key_Right) << true << "b" << all;
        // The state still names "b" as selected, but the strip no longer shows it, as the last
        // check below confirms.
        QTest::newRow("Delete removes the selected clip")
            << "b" << int(Qt::Key_Delete) << true << "b" << QStringList{"a", "c", "d"};
        // Delete, and Space with nothing selected, are not consumed, so the key can reach other
        // handlers.
        QTest::newRow("Delete without a clip selected")
            << "" << int(Qt::Key_Delete) << false << "" << all;
        QTest::newRow("Space without selection goes on")
            << "" << int(Qt::Key_Space) << false << "" << all;
        QTest::newRow("other keys go on") << "b" << int(Qt::Key_A) << false << "b" << all;
    }
    void keys() {
        QFETCH(QString, selected);
        QFETCH(int, key);
        QFETCH(bool, consumed);
        QFETCH(QString, selectedAfter);
        QFETCH(QStringList, itemsAfter);
        Strip strip;
        // Only a non-empty id is selected; otherwise the test starts with no selection.
        if (!selected.isEmpty()) {
            strip.notifier().selectItem(clipItem(selected));
            strip.settle();
        }
        QCOMPARE(strip.press(key), consumed);
        const std::optional<MediaItem> now = strip.state().selectedItem();
        // With no selection, the empty string stands for none so that it can be compared with the
        // row.
        QCOMPARE(now ? now->id() : QString(), selectedAfter);
        QCOMPARE(strip.itemIds(), itemsAfter);
        // After Delete no clip of the strip is the selected item.
        QCOMPARE(idsOf([&] {
                     QList<MediaItem> shown;
                     for (PlaylistClip* clip : strip.clips()) {
                         shown.append(clip->item());
                     }
                     return shown;
                 }()),
                 itemsAfter);
    }

    void spaceOpensTheViewerInPlaybackMode() {
        Strip strip;
        std::vector<bool> modes;
        // Records each new value of the playback flag, so the list ends up holding every change in
        // order.
        auto subscription = strip.container().listen(
            playbackModeActiveProvider,
            [&](const std::optional<bool>&, const bool& next) { modes.push_back(next); });
        strip.notifier().selectItem(clipItem(QStringLiteral("c")));
        strip.settle();
        QVERIFY(strip.press(Qt::Key_Space));
        auto* viewer = strip.window.findChild<ImageViewerOverlay*>();
        QVERIFY(viewer);
        QCOMPARE(viewer->currentItem().id(), QStringLiteral("c"));
        // The viewer gets the whole playlist in strip order and opens on the selected clip.
        QCOMPARE(idsOf(viewer->items()), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(modes, std::vector<bool>{true});

        // Stepping in the viewer moves the strip's selection.
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(viewer, &right);
        strip.settle();
        QCOMPARE(strip.state().selectedItem()->id(), QStringLiteral("d"));

        // Closing the topmost overlay turns playback mode off, which appends false as the second
        // and last change.
        WindowOverlay::topOver(&strip.window)->dismiss();
        strip.settle();
        QCOMPARE(modes, (std::vector<bool>{true, false}));
    }

    void tappingAClipSelectsItAndFocusesTheStrip() {
        Strip strip;
        // Focus is dropped and the active context set to the grid first, so the click must change
        // both of them.
        strip.row()->clearFocus();
        strip.notifier().setActiveContext(BrowserContext::grid);
        strip.settle();
        QTest::mouseClick(strip.clips()[2], Qt::LeftButton, {}, QPoint(30, 50));
        strip.settle();
        QCOMPARE(strip.state().selectedItem()->id(), QStringLiteral("c"));
        QCOMPARE(strip.state().activeContext(), BrowserContext::playlist);
        QVERIFY(strip.row()->hasFocus());
        // The close badge removes the clip.
        PlaylistClip* second = strip.clips()[1];
        // A click at the centre of the clip's close badge removes "b" without selecting it first.
        QTest::mouseClick(second, Qt::LeftButton, {},
                          second->tileLayout().closeBadge->center().toPoint());
        strip.settle();
        QCOMPARE(strip.itemIds(), (QStringList{"a", "c", "d"}));
    }

    void slowDragsOfTheHandleResizeInSmallSteps() {
        Strip strip;
        QWidget* handle = strip.widget("playlistResizeHandle");
        const QPoint local(200, 3);
        const QPointF start = handle->mapToGlobal(QPointF(local));
        // The press carries both the local point and its global position, and the moves below are
        // measured against that global start.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), start, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        // One pixel up at a time: every step alone rounds back to the same height.
        for (int dy = 1; dy <= 20; ++dy) {
            const QPointF global = start - QPointF(0, dy);
            // Each move is mapped back from global coordinates, so the local point stays right
            // even if the handle has moved with the resize. The left button is reported as held
            // while the event's own button is none.
            QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &move);
            strip.settle();
        }
        // Twenty single-pixel moves add up to a real change in height instead of each being lost
        // to rounding.
        QCOMPARE(strip.state().playlistHeight(), 160.0);
        QCOMPARE(strip.widget("playlistBox")->height(), 160);
    }

    void onlyTheClipsInViewAreWidgets() {
        QStringList ids;
        for (int i = 0; i < 10000; ++i) {
            ids.append(QStringLiteral("c%1").arg(i));
        }
        Strip strip(ids);
        QCOMPARE(strip.widget("playlistTitle")->accessibleDescription(),
                 QStringLiteral("10000 items"));
        // Each clip takes its 90-pixel edge plus 12 pixels of spacing; the extra 2 allow for clips
        // cut off at either end. A viewport 880 wide would allow 8 + 2 = 10.
        const int perView = strip.row()->viewport()->width() / (90 + 12) + 2;
        QVERIFY(int(strip.clips().size()) <= perView);
        QCOMPARE(strip.clips().front()->item().id(), QStringLiteral("c0"));
        QScrollBar* bar = strip.row()->horizontalScrollBar();
        // The content is 10000 clips of 102 pixels plus one more 12-pixel gap, and the scrollbar
        // ends one viewport short of that.
        QCOMPARE(bar->maximum(), 10000 * 102 + 12 - strip.row()->viewport()->width());
        bar->setValue(bar->maximum() / 2);
        strip.settle();
        QVERIFY(int(strip.clips().size()) <= perView);
        // Clip widgets that were scrolled out are removed only once their deferred deletes are
        // flushed, so the count after this covers only live widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(int(strip.window.findChildren<PlaylistClip*>().size()) <= perView);
        const QString middle = strip.clips().front()->item().id();
        // Halfway along the scrollbar, the first clip shown lies just below index 5000.
        QVERIFY(middle.mid(1).toInt() > 4800 && middle.mid(1).toInt() < 5000);

        // The keys keep the selection in view.
        strip.notifier().selectItem(strip.state().playlistItems().last());
        strip.settle();
        QVERIFY(strip.press(Qt::Key_Left));
        QCOMPARE(strip.state().selectedItem()->id(), QStringLiteral("c9998"));
        QCOMPARE(strip.clips().back()->item().id(), QStringLiteral("c9998"));
        QVERIFY(strip.clips().back()->geometry().right() < strip.row()->viewport()->width());
    }

    void aClipTallerThanTheRowIsCentredAndCut() {
        Strip strip({"a", "b"});
        // Zoom 1 makes clips 135 pixels tall, more than the row's viewport.
        strip.notifier().setPlaylistZoom(1);
        strip.settle();
        PlaylistClip* clip = strip.clips().front();
        const int rowHeight = strip.row()->viewport()->height();
        QCOMPARE(clip->height(), 135);
        QVERIFY(clip->height() > rowHeight);
        // The clip's centre is within one pixel of the row's centre; the halving is done in whole
        // pixels.
        QVERIFY(std::abs(clip->y() + clip->height() / 2 - rowHeight / 2) <= 1);
    }

    void looksRightInBothThemes_data() { quovex::test::addThemeRows(); }
    void looksRightInBothThemes() {
        // Applies the theme for the current row; the result says whether it is the dark one.
        const bool dark = quovex::test::applyRowTheme();
        QTemporaryDir pictures;
        QStringList ids;
        QList<MediaItem> items;
        // Nine pictures cycle through these five colours by index modulo 5.
        const QColor colours[] = {QColor(200, 90, 60), QColor(60, 140, 200), QColor(90, 180, 90),
                                  QColor(220, 190, 70), QColor(150, 80, 190)};
        for (int i = 0; i < 9; ++i) {
            const QString path = pictures.filePath(QStringLiteral("p%1.png").arg(i));
            quovex::test::writePicture(path, colours[i % 5], {160, 120});
            items.append(clipItem(QStringLiteral("c%1").arg(i), QStringLiteral("png"), path));
        }
        // The title contains markup and ampersand characters, so the screenshot shows how the
        // header renders them.
        PlaylistWindow window({makePlaylist(
            QStringLiteral("p1"), QStringLiteral("Lighthouse <b>selects</b> & more"), items)});
        auto* area = new PlaylistArea(window.container());
        window.add(area, 0);
        window.show({900, 230});
        window.notifier().selectItem(items[2]);
        window.settle();
        // The condition never holds, so this waits the full 300 milliseconds before the screenshot
        // is taken.
        quovex::test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
        auto* row = window.window.findChild<QAbstractScrollArea*>(QStringLiteral("playlistItems"));
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        quovex::test::saveScreenshot(area, QStringLiteral("playlist-strip-") + theme);

        // A clip hovering over gap 4 widens it in the accent colour.
        PlaylistClip* first = window.window.findChildren<PlaylistClip*>().front();
        WindowDrag drag(&window.window, playlistIndexMimeData(0, first), Qt::MoveAction);
        int gapX = 0;
        // Finds the clip with index 4; gap 4 is 6 pixels left of it.
        for (PlaylistClip* clip : window.window.findChildren<PlaylistClip*>()) {
            if (clip->index() == 4) {
                gapX = clip->x() - 6;
            }
        }
        QVERIFY(drag.moveTo(row->viewport(), QPoint(gapX, row->viewport()->height() / 2)));
        // Advances the fixture's clock so that the timed widening of the gap has run before the
        // screenshot.
        window.fixture.clock.advance(std::chrono::milliseconds(200));
        processPendingEvents();
        quovex::test::saveScreenshot(area, QStringLiteral("playlist-strip-reorder-") + theme);
        const QImage picture = row->viewport()->grab().toImage();
        // The widened gap now covers the point where clip 4's left edge was, so that pixel is the
        // accent colour.
        QCOMPARE(picture.pixelColor(gapX + 6, row->viewport()->height() / 2),
                 QColor(brand::accent));
        // Ends the hover before the empty window is built and captured.
        drag.leave();

        PlaylistWindow empty;
        auto* emptyArea = new PlaylistArea(empty.container());
        empty.add(emptyArea, 0);
        empty.show({900, 230});
        quovex::test::saveScreenshot(emptyArea, QStringLiteral("playlist-strip-empty-") + theme);
    }
};

// Creates the application and runs each private slot above as a test.
QTEST_MAIN(PlaylistAreaTest)
#include "test_playlist_area.moc"
