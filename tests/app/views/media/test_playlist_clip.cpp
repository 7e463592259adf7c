// The playlist strip's clip: close badge, tap, drag image and its menu.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include "app/views/common/floating_message.h"
#include "app/views/media/playlist_clip.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/clip_fixtures.h"

using namespace quovex::app;
using quovex::test::clipItem;

class PlaylistClipTest : public QObject {
    Q_OBJECT

  private slots:
    // The clip is built with index 3 and a side of 100; the first lambda counts taps and the
    // second counts removals, so the clicks below can tell which callback each kind of click
    // reaches.
    void closeBadgeRemovesAndTapSelects() {
        int taps = 0;
        int removals = 0;
        PlaylistClip clip(
            clipItem("a"), 3, 100, false, [&] { ++taps; }, [&] { ++removals; });
        clip.show();
        QCOMPARE(clip.size(), QSize(100, 100));
        QCOMPARE(clip.index(), 3);
        // A click on the close badge's centre reaches only the removal callback, and the tap count
        // stays at 0.
        QTest::mouseClick(&clip, Qt::LeftButton, {},
                          clip.tileLayout().closeBadge->center().toPoint());
        QCOMPARE(removals, 1);
        QCOMPARE(taps, 0);
        // The point (30, 60) is on the tile but away from the badge, so this click counts as a tap
        // and leaves removals at 1.
        QTest::mouseClick(&clip, Qt::LeftButton, {}, QPoint(30, 60));
        QCOMPARE(taps, 1);
        QCOMPARE(removals, 1);
    }

    // Passing 2 gives a pixmap of 240×240 device pixels whose device-independent size is still the
    // clip's 120×120, so the argument acts as the pixel ratio.
    void dragImageHasTheClipsSizeAndNoCount() {
        PlaylistClip clip(clipItem("a"), 0, 120, false, {}, {});
        const QPixmap image = clip.dragImage(2);
        QCOMPARE(image.deviceIndependentSize(), QSizeF(120, 120));
        QCOMPARE(image.size(), QSize(240, 240));
    }

    void menuCopiesReferenceAndLocation() {
        QWidget window;
        auto* clip = new PlaylistClip(clipItem("a", "png", QStringLiteral("/media/a.png")), 0, 100,
                                      false, {}, {}, &window);
        window.resize(300, 300);
        window.show();
        // The event carries the local point (10, 10) and its global position, as a right-click
        // would.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                clip->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(clip, &event);
        // Pending events are run so that the menu opened by the event exists before it is looked
        // up.
        quovex::platform::processPendingEvents();
        auto* menu = window.findChild<QMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Copy Qref"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Copy Location"));
        // Location is copied first and Qref second, so the clipboard must change between the two
        // checks; each copy also shows its own floating message on the clip.
        menu->actions()[1]->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/media/a.png"));
        QCOMPARE(floatingMessageText(clip), std::optional<QString>("Location copied to clipboard"));
        menu->actions()[0]->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("qref://p/s/a.image"));
        QCOMPARE(floatingMessageText(clip), std::optional<QString>("Qref copied to clipboard"));
    }
};

// QTEST_MAIN creates the application object that the widgets and the clipboard need, then runs
// each private slot in turn.
QTEST_MAIN(PlaylistClipTest)
#include "test_playlist_clip.moc"
