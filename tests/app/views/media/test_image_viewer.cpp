/*
 * Drives the image viewer overlay through Qt Test: navigation and keys, zoom and pan, picture
 * decoding and failures, video playback and player lifetime, and the grid and provider paths that
 * open the viewer. initTestCase writes the test pictures once into a temporary directory,
 * including an oversized JPEG and a PNG whose header claims huge dimensions. init gives each test
 * a fresh GridFixture, a shown window and a cleared image loader cache, and records how many video
 * players already exist. cleanup destroys the window first and then checks that no video player or
 * window overlay outlives it, so every test must let its viewer go. Most tests open the viewer
 * through open, which records each reported item in changes_, while the preview lookup tests build
 * the overlay directly on a ClipListing container.
 */
#include <QtTest>

#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "app/models/media_item.h"
#include "app/providers/browser_provider.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/failure_card.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/window_overlay.h"
#include "app/views/grid/media_views.h"
#include "app/views/media/image_viewer.h"
#include "app/views/media/video_player.h"
#include "platform/async/event_loop.h"
#include "platform/video/video_player.h"
#include "tests/app/views/grid_fixture.h"
#include "tests/support/clip_listing.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/video_fixtures.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::VideoPlayer;
using quovex::test::ClipListing;
using quovex::test::ClipTenant;
using quovex::test::GridFixture;
using quovex::test::LoopbackFileServer;
using quovex::test::VideoFixtures;
using Control = ImageViewerOverlay::Control;
using Shown = ImageViewerOverlay::Display;

namespace {

// Upper bound, in milliseconds, for waits on decoding, downloads and video start.
constexpr int kLoadTimeoutMs = 10000;
// The size of every test's window. The viewer must cover it exactly, and its 1400 width is the
// decode width that pictures expects.
const QSize kWindowSize(1400, 900);

// thumbnailPath falls back to location when no thumbnail is given. With no location and a
// thumbnail URL, the item is known only by that URL, as the http rows use. kind is always image
// whatever type says.
MediaItem item(const QString& id, const QString& type, std::optional<QString> location,
               std::optional<QString> thumbnail = std::nullopt) {
    return MediaItem(MediaItem::Fields{.id = id,
                                       .name = QStringLiteral("Item ") + id,
                                       .artifactName = id + QLatin1Char('.') + type,
                                       .type = type,
                                       .kind = QStringLiteral("image"),
                                       .revision = QStringLiteral("v3"),
                                       .thumbColor = QColor(0x33, 0x44, 0x66),
                                       .thumbnailPath = thumbnail ? thumbnail : location,
                                       .location = location});
}

// Items without anything to show: the viewer draws their placeholder.
QList<MediaItem> blankItems(int count) {
    // Ids run from 0 to count - 1 and no location is set.
    QList<MediaItem> items;
    for (int i = 0; i < count; ++i) {
        items.append(item(QString::number(i), QStringLiteral("png"), std::nullopt));
    }
    return items;
}

// The frame number in the middle band of the player's picture, -1 for none.
int frameShown(VideoPlayerWidget* player) {
    // For a 1200 x 900 picture at the origin, the band spans y 300 to 450 across the full width.
    const QRect picture = player->pictureRect();
    // The bars sit in the middle of the picture, above the control bar's shade.
    const QRect band(picture.left(), picture.top() + picture.height() / 3, picture.width(),
                     picture.height() / 6);
    // grab paints the widget into a pixmap, so the number comes from what is drawn now rather than
    // from the player's reported position.
    return VideoFixtures::frameNumberShown(player->grab(band).toImage());
}

// Records the keys pressed that reach the watched object.
class KeyWatch : public QObject {
  public:
    QList<int> keys;

  protected:
    // Always returns false, so keys are only recorded and still reach the watched object.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            keys.append(static_cast<QKeyEvent*>(event)->key());
        }
        return false;
    }
};

}  // namespace

// The pictures and clips are built once for the run, while the grid fixture and window are rebuilt
// for each test.
class TestImageViewer : public QObject {
    Q_OBJECT

    std::unique_ptr<VideoFixtures> videos_;
    // Owns the picture files, which are removed when the directory object is destroyed.
    QTemporaryDir pictures_;
    QString wide_;  // 1200 x 600
    QString tall_;  // 300 x 900
    QString huge_;  // a 20,000 x 15,000 JPEG
    QString bomb_;  // a PNG that claims 100,000 x 100,000

    std::unique_ptr<GridFixture> fixture_;
    std::unique_ptr<QWidget> window_;
    // Every item the viewer reported through the open callback, in order; cleared in init.
    QList<MediaItem> changes_;
    // VideoPlayer::liveCount at the start of each test, so player counts are checked relative to
    // whatever already existed.
    int baseLivePlayers_ = 0;

    // Opens the viewer over the test window and waits until it shows.
    ImageViewerOverlay* open(const MediaItem& initial, const QList<MediaItem>& items) {
        // The viewer is then looked up among the window's children, so a null result means nothing
        // was opened there.
        showImageViewerAsync(*fixture_->container, window_.get(), initial, items,
                             [this](const MediaItem& shown) { changes_.append(shown); });
        auto* viewer = window_->findChild<ImageViewerOverlay*>();
        // Waiting for exposure and draining events lets the first layout and paint happen before
        // tests read geometry.
        if (viewer) {
            (void)QTest::qWaitForWindowExposed(window_.get());
            quovex::platform::processPendingEvents();
        }
        return viewer;
    }

    // Drives the player's 50 ms warm-up on the fake clock until it plays a frame.
    bool waitForVideo(ImageViewerOverlay* viewer) {
        // Each round advances the fake clock 50 ms and spins the real event loop 20 ms, so
        // decoding on real threads keeps going. At most about 500 rounds fit in the 10 s deadline.
        QDeadlineTimer deadline(kLoadTimeoutMs);
        while (!deadline.hasExpired()) {
            VideoPlayerWidget* player = viewer->videoPlayer();
            // A player that exists but has not painted a readable frame keeps the loop going.
            if (player && player->isInitialized() && frameShown(player) >= 0) {
                return true;
            }
            fixture_->clock.advance(50ms);
            QTest::qWait(20);
        }
        return false;
    }

    // keyClick sends the press and release to the viewer itself, so the keys do not depend on
    // which widget has focus.
    void key(ImageViewerOverlay* viewer, int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(viewer, Qt::Key(key), modifiers);
    }

  private slots:
    // The huge and bomb files are written as raw bytes from helpers rather than through QImage,
    // because QImage would have to hold the full-size image.
    void initTestCase() {
        videos_ = std::make_unique<VideoFixtures>();
        QVERIFY2(videos_->isValid(), qPrintable(videos_->error()));
        // One PNG and one JPEG, so both decoders are exercised. Their sizes match the member
        // comments and the expected sizes in pictures_data.
        QImage wide(1200, 600, QImage::Format_RGB32);
        wide.fill(QColor(200, 80, 40));
        wide_ = pictures_.filePath("wide.png");
        QVERIFY(wide.save(wide_));
        QImage tall(300, 900, QImage::Format_RGB32);
        tall.fill(QColor(40, 160, 90));
        tall_ = pictures_.filePath("tall.jpg");
        QVERIFY(tall.save(tall_));
        huge_ = pictures_.filePath("huge.jpg");
        bomb_ = pictures_.filePath("bomb.png");
        QFile huge(huge_);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        huge.write(quovex::test::uniformGreyJpeg(QSize(20000, 15000)));
        huge.close();
        QFile bomb(bomb_);
        QVERIFY(bomb.open(QIODevice::WriteOnly));
        bomb.write(quovex::test::pngClaimingSize(QSize(100000, 100000)));
        bomb.close();
    }

    // The loader cache is cleared so a picture decoded in an earlier test cannot make this one
    // show at once.
    void init() {
        ImageLoader::instance().clearForTesting();
        fixture_ = std::make_unique<GridFixture>();
        window_ = std::make_unique<QWidget>();
        window_->resize(kWindowSize);
        window_->show();
        changes_.clear();
        baseLivePlayers_ = VideoPlayer::liveCount();
    }

    // The window goes first so the viewer, found among its children, is destroyed before counting.
    // The fixture is reset last because the viewer used its container.
    void cleanup() {
        window_.reset();
        // Lets work queued by the teardown run before the counts are read.
        quovex::platform::processPendingEvents();
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_);
        QCOMPARE(WindowOverlay::liveCount(), 0);
        fixture_.reset();
    }

    // The barrier alpha of 222 is 87 percent of 255 (222 / 255 is about 0.87).
    void opensFullWindowOverAnEightySevenPercentBarrier() {
        ImageViewerOverlay* viewer = open(blankItems(1)[0], blankItems(1));
        QVERIFY(viewer);
        WindowOverlay* layer = WindowOverlay::of(viewer);
        QVERIFY(layer);
        QCOMPARE(layer->options().barrier, QColor(0, 0, 0, 222));
        QCOMPARE(viewer->geometry(), QRect(QPoint(0, 0), kWindowSize));
        QTRY_VERIFY(viewer->hasFocus());
        QCOMPARE(viewer->toolTipOf(Control::close), QStringLiteral("Close (Esc)"));
        // The click goes to the child widget under the close control, with the point mapped from
        // viewer coordinates into that child's own.
        QTest::mouseClick(viewer->childAt(viewer->controlRect(Control::close).center()),
                          Qt::LeftButton, {},
                          viewer->childAt(viewer->controlRect(Control::close).center())
                              ->mapFrom(viewer, viewer->controlRect(Control::close).center()));
        QTRY_VERIFY(!window_->findChild<ImageViewerOverlay*>());
    }

    // Positions are one-based. In "right twice", starting at 0 of 5, Right and Down move to index
    // 2, the label reads "3 / 5" and two changes are reported.
    void navigation_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("initial");  // -1: an item not in the list
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("changes");
        QTest::addColumn<bool>("previousEnabled");
        QTest::addColumn<bool>("nextEnabled");

        using K = QList<int>;
        // With a single item the arrows are hidden, so the keys arrive but move nothing and report
        // nothing.
        QTest::newRow("one item: no arrows, no position")
            << 1 << 0 << K{Qt::Key_Right, Qt::Key_Left, Qt::Key_Down} << 0 << "" << 0 << false
            << false;
        QTest::newRow("right twice")
            << 5 << 0 << K{Qt::Key_Right, Qt::Key_Down} << 2 << "3 / 5" << 2 << true << true;
        QTest::newRow("no wrap at the end")
            << 3 << 2 << K{Qt::Key_Right} << 2 << "3 / 3" << 0 << true << false;
        QTest::newRow("no wrap at the start")
            << 3 << 0 << K{Qt::Key_Left, Qt::Key_Up} << 0 << "1 / 3" << 0 << false << true;
        // Home at index 0 keeps the index but still reports one change, unlike Left at the start,
        // which reports none.
        QTest::newRow("home on the first item still reports")
            << 4 << 0 << K{Qt::Key_Home} << 0 << "1 / 4" << 1 << false << true;
        QTest::newRow("end") << 4 << 1 << K{Qt::Key_End} << 3 << "4 / 4" << 1 << true << false;
        // When the initial item is outside the list, the index is -1 and the label shows 0 of the
        // count; previous is disabled and next is enabled.
        QTest::newRow("not in the list reads 0 / n")
            << 3 << -1 << K{} << -1 << "0 / 3" << 0 << false << true;
        QTest::newRow("not in the list: previous does nothing")
            << 3 << -1 << K{Qt::Key_Left} << -1 << "0 / 3" << 0 << false << true;
        QTest::newRow("not in the list: next goes to the first")
            << 3 << -1 << K{Qt::Key_Right} << 0 << "1 / 3" << 1 << false << true;
    }

    // Raw key presses are sent instead of keyClick so the accepted flag can be read back from each
    // event.
    void navigation() {
        QFETCH(int, count);
        QFETCH(int, initial);
        QFETCH(QList<int>, keys);
        QFETCH(int, index);
        QFETCH(QString, position);
        QFETCH(int, changes);
        QFETCH(bool, previousEnabled);
        QFETCH(bool, nextEnabled);
        const QList<MediaItem> items = blankItems(count);
        const MediaItem first =
            initial < 0 ? item("stranger", "png", std::nullopt) : items[initial];
        ImageViewerOverlay* viewer = open(first, items);
        QVERIFY(viewer);
        for (const int k : keys) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(viewer, &press);
            // Arrows are consumed even when they move nothing.
            QVERIFY(press.isAccepted());
        }
        QCOMPARE(viewer->currentIndex(), index);
        QCOMPARE(viewer->positionText(), position);
        QCOMPARE(changes_.size(), changes);
        // The last reported item is compared with the viewer's current one only when something was
        // reported.
        if (changes > 0) {
            QVERIFY(changes_.last().isSharedWith(viewer->currentItem()));
        }
        // The next control exists only from two items up, so the enabled checks apply only then.
        QCOMPARE(viewer->isShown(Control::next), count >= 2);
        if (count >= 2) {
            QCOMPARE(viewer->isEnabled(Control::previous), previousEnabled);
            QCOMPARE(viewer->isEnabled(Control::next), nextEnabled);
        }
        viewer->close();
    }

    // The filter sits on the overlay around the viewer, so it sees only keys the viewer lets
    // propagate. Right is not among them, and it moves to index 1.
    void otherKeysGoOnAndRepeatsDoNothing() {
        const QList<MediaItem> items = blankItems(3);
        ImageViewerOverlay* viewer = open(items[0], items);
        // Passed on: the layer around the viewer sees them.
        KeyWatch watch;
        WindowOverlay::of(viewer)->installEventFilter(&watch);
        key(viewer, Qt::Key_Home);
        key(viewer, Qt::Key_A);
        key(viewer, Qt::Key_Right);
        QCOMPARE(watch.keys, QList<int>({Qt::Key_Home, Qt::Key_A}));
        QCOMPARE(viewer->currentIndex(), 1);
        // The last argument marks the press as auto-repeat, and a held arrow must not advance the
        // index.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(viewer, &repeat);
        QCOMPARE(viewer->currentIndex(), 1);
        key(viewer, Qt::Key_Escape);
        QTRY_VERIFY(!window_->findChild<ImageViewerOverlay*>());
    }

    // Steps are 0.25 each way, clamped to 0.5 and 5.0. For example, 4.9 + 0.25 would be 5.15 and
    // stops at 5, and 0.6 - 0.25 would be 0.35 and stops at 0.5. F and keypad 0 reset to 1.
    void zoomSteps_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("label");
        // Modifiers are stored as int because the data column is int.
        QTest::newRow("in from 1") << 1.0 << int(Qt::Key_Equal) << 0 << 1.25 << "125%";
        QTest::newRow("keypad plus")
            << 1.0 << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 1.25 << "125%";
        QTest::newRow("4.9 stops at 5") << 4.9 << int(Qt::Key_Plus) << 0 << 5.0 << "500%";
        QTest::newRow("out from 1") << 1.0 << int(Qt::Key_Minus) << 0 << 0.75 << "75%";
        QTest::newRow("out stops at 0.5") << 0.6 << int(Qt::Key_Minus) << 0 << 0.5 << "50%";
        QTest::newRow("F fits") << 3.0 << int(Qt::Key_F) << 0 << 1.0 << "100%";
        QTest::newRow("keypad 0 fits")
            << 3.0 << int(Qt::Key_0) << int(Qt::KeypadModifier) << 1.0 << "100%";
    }

    // _setZoom sets the starting scale directly. The scale, label, view transform and both zoom
    // controls must all follow the single key press.
    void zoomSteps() {
        QFETCH(double, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, scale);
        QFETCH(QString, label);
        const MediaItem picture = item("wide", "png", wide_);
        ImageViewerOverlay* viewer = open(picture, {picture});
        viewer->_setZoom(start);
        this->key(viewer, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(viewer->scale(), scale);
        QCOMPARE(viewer->zoomText(), label);
        QCOMPARE(viewer->transform().m11(), scale);
        // Zoom in is disabled exactly at 5.0 and zoom out exactly at 0.5.
        QCOMPARE(viewer->isEnabled(Control::zoomIn), scale < 5.0);
        QCOMPARE(viewer->isEnabled(Control::zoomOut), scale > 0.5);
        viewer->close();
    }

    // A delta of 120 is one notch, or one 0.25 step, so 240 gives 1.5. A delta of 60 is half a
    // notch and must leave the scale at 1.
    void wheelStepKeepsThePointUnderThePointer_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("scale");
        QTest::newRow("up zooms in") << 120 << 1.25;
        QTest::newRow("down zooms out") << -120 << 0.75;
        QTest::newRow("two notches") << 240 << 1.5;
        QTest::newRow("half a notch does nothing yet") << 60 << 1.0;
    }

    // The pointer's place is recorded as fractions of the content rect. Example: if the rect were
    // 1200 x 600 at (100, 150), a pointer at (400, 300) sits at 0.25, 0.25. At 1.25 the rect is
    // 1500 x 750 and must start at (25, 112.5).
    void wheelStepKeepsThePointUnderThePointer() {
        QFETCH(int, delta);
        QFETCH(double, scale);
        const MediaItem picture = item("wide", "png", wide_);
        ImageViewerOverlay* viewer = open(picture, {picture});
        QTRY_COMPARE_WITH_TIMEOUT(viewer->display(), Shown::picture, kLoadTimeoutMs);
        const QPointF pointer(400, 300);
        const QRectF before = viewer->contentRect();
        // Where in the picture the pointer is, as fractions of its size.
        const QPointF at((pointer.x() - before.left()) / before.width(),
                         (pointer.y() - before.top()) / before.height());
        // The wheel event goes to the child under the pointer, with the position in that child's
        // coordinates and the global position taken from the viewer.
        QWidget* surface = viewer->childAt(pointer.toPoint());
        QWheelEvent wheel(surface->mapFrom(viewer, pointer), viewer->mapToGlobal(pointer), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
        QCOMPARE(viewer->scale(), scale);
        const QRectF after = viewer->contentRect();
        QCOMPARE(after.width(), before.width() * scale);
        QVERIFY(std::abs(after.left() + at.x() * after.width() - pointer.x()) < 1e-6);
        QVERIFY(std::abs(after.top() + at.y() * after.height() - pointer.y()) < 1e-6);
        viewer->close();
    }

    // One zoom-in step gives 1.25. A drag of 60, 30 pixels must move the content by exactly that
    // much without changing the scale. A double click must then restore 1 and an identity
    // transform.
    void dragPansAndDoubleClickResets() {
        const MediaItem picture = item("wide", "png", wide_);
        ImageViewerOverlay* viewer = open(picture, {picture});
        viewer->_zoomIn();
        const QRectF zoomed = viewer->contentRect();
        QWidget* surface = viewer->childAt(QPoint(700, 450));
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(700, 450));
        QTest::mouseMove(surface, QPoint(760, 480));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(760, 480));
        // Compared exactly, so panning must add no rounding to the offset.
        QCOMPARE(viewer->contentRect(), zoomed.translated(60, 30));
        QCOMPARE(viewer->scale(), 1.25);
        QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(700, 450));
        QCOMPARE(viewer->scale(), 1.0);
        QVERIFY(viewer->transform().isIdentity());
        viewer->close();
    }

    // huge is decoded at the 1400 decode width with its ratio kept: 15000 x 1400 / 20000 is 1050.
    // wide stays 1200 x 600 because the decode width is only an upper bound.
    void pictures_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QSize>("decoded");  // empty: the decode width, height from the picture
        QTest::newRow("wide png, never upscaled") << "wide" << true << QSize(1200, 600);
        QTest::newRow("tall jpeg") << "tall" << true << QSize(300, 900);
        QTest::newRow("20,000 x 15,000 jpeg at the bounded width")
            << "huge" << true << QSize(1400, 1050);
        // bomb, missing and 404 must all end in the failure card rather than a placeholder.
        QTest::newRow("png claiming 100,000 x 100,000") << "bomb" << false << QSize();
        QTest::newRow("missing file") << "missing" << false << QSize();
        QTest::newRow("http 404") << "404" << false << QSize();
        QTest::newRow("http picture") << "http" << true << QSize(1200, 600);
    }

    // The server holds only wide.png. gone.png is never added, so the 404 row's request finds
    // nothing.
    void pictures() {
        QFETCH(QString, source);
        QFETCH(bool, shown);
        QFETCH(QSize, decoded);
        LoopbackFileServer server;
        QVERIFY(server.listen());
        server.addFile("wide.png", wide_, "image/png");
        const std::map<QString, MediaItem> items{
            {"wide", item("wide", "png", wide_)},
            {"tall", item("tall", "jpg", tall_)},
            {"huge", item("huge", "jpg", huge_)},
            {"bomb", item("bomb", "png", bomb_)},
            {"missing", item("missing", "png", pictures_.filePath("nothing.png"))},
            {"404", item("404", "png", std::nullopt, server.urlFor("gone.png").toString())},
            {"http", item("http", "png", std::nullopt, server.urlFor("wide.png").toString())},
        };
        // at throws for a row name missing from the map, so the data rows and the map must stay in
        // step.
        const MediaItem& shownItem = items.at(source);
        ImageViewerOverlay* viewer = open(shownItem, {shownItem});
        // Equals the window's 1400 width for every row, including those that fail.
        QCOMPARE(viewer->decodeWidth(), 1400);
        if (shown) {
            QTRY_COMPARE_WITH_TIMEOUT(viewer->display(), Shown::picture, kLoadTimeoutMs);
            QCOMPARE(viewer->picture().size(), decoded);
            // Fitted inside the window without cropping.
            const QRectF box = viewer->contentRect();
            // The half-pixel slack absorbs rounding of the fitted rect.
            QVERIFY(QRectF(QPoint(0, 0), kWindowSize).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box));
            // The fitted box keeps the decoded ratio, for example 2 for wide and 1/3 for tall.
            QVERIFY(qFuzzyCompare(box.width() / box.height(),
                                  double(decoded.width()) / decoded.height()));
        } else {
            // A picture that cannot be read is said so, never "No preview available".
            QTRY_COMPARE_WITH_TIMEOUT(viewer->display(), Shown::failed, kLoadTimeoutMs);
            QVERIFY(viewer->failureCard()->isVisible());
            QCOMPARE(viewer->failureCard()->view()->title(), QString("Could not load the picture"));
        }
        viewer->close();
    }

    // A download that failed, then succeeds: "Try again" brings the picture
    // and the failure goes.
    void aFailedDownloadIsTriedAgain() {
        // late.png is added only after the first load has failed, so the retry is the first
        // request that can succeed.
        LoopbackFileServer server;
        QVERIFY(server.listen());
        const MediaItem late =
            item("late", "png", std::nullopt, server.urlFor("late.png").toString());
        ImageViewerOverlay* viewer = open(late, {late});
        QTRY_COMPARE_WITH_TIMEOUT(viewer->display(), Shown::failed, kLoadTimeoutMs);
        // Ends in the dark theme, which the other tests use.
        for (const bool dark : {false, true}) {
            // Each theme is applied and events are drained before the screenshot so the card is
            // repainted in it.
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            quovex::platform::processPendingEvents();
            quovex::test::saveScreenshot(window_.get(),
                                         QString("viewer-failure-") + (dark ? "dark" : "light"));
        }
        server.addFile("late.png", wide_, "image/png");
        // The retry must start a new download rather than reuse the failed result.
        viewer->failureCard()->view()->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(viewer->display(), Shown::picture, kLoadTimeoutMs);
        QVERIFY(!viewer->failureCard()->isVisible());
        viewer->close();
    }

    void rightToAPreloadedNeighbourShowsAtOnce() {
        const QList<MediaItem> items{item("wide", "png", wide_), item("tall", "jpg", tall_)};
        ImageViewerOverlay* viewer = open(items[0], items);
        QTRY_COMPARE_WITH_TIMEOUT(viewer->display(), Shown::picture, kLoadTimeoutMs);
        // The neighbour decodes in the background meanwhile.
        QTest::qWait(300);
        key(viewer, Qt::Key_Right);
        // Compared at once, not with QTRY, so a picture that still had to load would fail here.
        QCOMPARE(viewer->display(), Shown::picture);
        QCOMPARE(viewer->picture().size(), QSize(300, 900));
        viewer->close();
    }

    // The name mixes markup, an entity character, escaped non-Latin characters, an emoji outside
    // the basic plane, a newline and 10,000 W characters. It must be kept unchanged in the item
    // yet drawn on one elided line.
    void oddNamesStayOnOneElidedLine() {
        const QString name = QStringLiteral("<b>x</b> & \u05E9\u05DC\u05D5\u05DD \U0001F600\n") +
                             QString(10000, QLatin1Char('W'));
        MediaItem odd(MediaItem::Fields{.id = "odd",
                                        .name = name,
                                        .artifactName = QString(5000, QLatin1Char('A')),
                                        .type = "png",
                                        .revision = "v&1",
                                        .thumbColor = Qt::darkGray});
        ImageViewerOverlay* viewer = open(odd, {odd});
        QCOMPARE(viewer->currentItem().name(), name);
        const QRect close = viewer->controlRect(Control::close);
        // close.left() is in viewer coordinates but is used directly on the bar's image, which
        // holds while the bar starts at the viewer's left edge.
        QWidget* bar = viewer->childAt(QPoint(10, 10));
        const QImage painted = bar->grab().toImage();
        quovex::test::saveScreenshot(bar, "viewer-odd-name");
        // The text ends before the close button: nothing bright just left of it.
        for (int y = 0; y < painted.height(); ++y) {
            // Example: if close starts at x 1350, columns 1338 to 1347 are checked in every row,
            // and each pixel must be darker than grey 100.
            for (int x = close.left() - 12; x < close.left() - 2; ++x) {
                QVERIFY2(qGray(painted.pixel(x, y)) < 100,
                         qPrintable(QString("%1,%2").arg(x).arg(y)));
            }
        }
        viewer->close();
    }

    // Adds one row per theme.
    void screenshots_data() { quovex::test::addThemeRows(); }

    // Captures the picture, the placeholder for the blank second item, and the clip once it plays,
    // all in the row's theme.
    void screenshots() {
        const bool dark = quovex::test::applyRowTheme();
        const QList<MediaItem> items{item("wide", "png", wide_), blankItems(1)[0],
                                     item("clip", "mp4", videos_->longClip().path)};
        ImageViewerOverlay* viewer = open(items[0], items);
        QTRY_COMPARE_WITH_TIMEOUT(viewer->display(), Shown::picture, kLoadTimeoutMs);
        const QString theme = dark ? "dark" : "light";
        quovex::test::saveScreenshot(window_.get(), "viewer-image-" + theme);
        key(viewer, Qt::Key_Right);
        quovex::test::saveScreenshot(window_.get(), "viewer-placeholder-" + theme);
        key(viewer, Qt::Key_Right);
        QVERIFY(waitForVideo(viewer));
        // Gives playback 300 ms more before the capture.
        QTest::qWait(300);
        quovex::test::saveScreenshot(window_.get(), "viewer-video-" + theme);
        viewer->close();
    }

    // Playback must advance at least six frames past the first reading. Space must then stop it,
    // the frame must hold across 400 ms, and M then mutes.
    void framesRiseWhilePlayingAndStopAfterSpace() {
        const MediaItem clip = item("clip", "mp4", videos_->longClip().path);
        ImageViewerOverlay* viewer = open(clip, {clip});
        QVERIFY(waitForVideo(viewer));
        VideoPlayerWidget* player = viewer->videoPlayer();
        const int first = frameShown(player);
        QTRY_VERIFY_WITH_TIMEOUT(frameShown(player) > first + 5, kLoadTimeoutMs);
        key(viewer, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), kLoadTimeoutMs);
        // The first 200 ms lets a frame already on its way land before the paused frame is read.
        QTest::qWait(200);
        const int paused = frameShown(player);
        QTest::qWait(400);
        QCOMPARE(frameShown(player), paused);
        key(viewer, Qt::Key_M);
        QVERIFY(player->isMuted());
        viewer->close();
    }

    // At its end a video rests on its last frame with the whole length shown;
    // Space plays it again from its start and a click on the seek bar shows
    // the frame there.
    void aVideoAtItsEndPlaysAgain() {
        const MediaItem clip = item("clip", "mp4", videos_->shortClip().path);
        ImageViewerOverlay* viewer = open(clip, {clip});
        QVERIFY(waitForVideo(viewer));
        VideoPlayerWidget* player = viewer->videoPlayer();
        // The short clip is expected to last over 2 s and to stop with its position equal to its
        // duration.
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying() && player->duration() > 2s &&
                                     player->position() == player->duration(),
                                 kLoadTimeoutMs);
        // The last frame index is frames per second times seconds, minus one. For example, 3 s at
        // 25 fps is 75 frames, numbered 0 to 74.
        const int lastFrame = int(player->duration() * VideoFixtures::kFramesPerSecond / 1s) - 1;
        QTRY_COMPARE_WITH_TIMEOUT(frameShown(player), lastFrame, kLoadTimeoutMs);
        QCOMPARE(player->positionText(), player->durationText());
        QCOMPARE(player->seekBarValue(), 1.0);
        quovex::test::saveScreenshot(window_.get(), "viewer-video-at-its-end");

        // Space at the end must restart from the start: a frame within the first second appears,
        // and then the clip plays to its end again.
        key(viewer, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            frameShown(player) >= 0 && frameShown(player) < VideoFixtures::kFramesPerSecond,
            kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying() && player->position() == player->duration(),
                                 kLoadTimeoutMs);

        // The click targets whatever widget lies at the seek bar's centre in window coordinates,
        // so it passes through any layer over the player, as a real click would.
        const QRectF bar = player->controlRect(VideoPlayerWidget::Control::seekBar);
        const QPoint middle = player->mapTo(window_.get(), bar.center().toPoint());
        QWidget* layer = window_->childAt(middle);
        QTest::mouseClick(layer, Qt::LeftButton, {}, layer->mapFrom(window_.get(), middle));
        // Half the frame count, rounded down. A one-frame tolerance covers rounding of the seek
        // position.
        const int half = int(player->duration() * VideoFixtures::kFramesPerSecond / 1s) / 2;
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(frameShown(player) - half) <= 1, kLoadTimeoutMs);
        QVERIFY(std::abs(player->seekBarValue() - 0.5) < 0.05);
        quovex::test::saveScreenshot(window_.get(), "viewer-video-seeked-from-its-end");
        viewer->close();
    }

    // One player serves consecutive videos. Right from the long clip keeps the same widget and
    // gives it the short clip's source, an image in between deletes it, and the next video creates
    // a new one. The QPointer turns null once the player is deleted.
    void videosShareOnePlayerAndAnImageEndsIt() {
        const QList<MediaItem> items{item("long", "mp4", videos_->longClip().path),
                                     item("short", "mp4", videos_->shortClip().path),
                                     item("wide", "png", wide_),
                                     item("again", "mp4", videos_->shortClip().path)};
        ImageViewerOverlay* viewer = open(items[0], items);
        QVERIFY(waitForVideo(viewer));
        QPointer<VideoPlayerWidget> player = viewer->videoPlayer();
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_ + 1);
        key(viewer, Qt::Key_Right);
        QCOMPARE(viewer->videoPlayer(), player.data());
        QCOMPARE(player->src(), videos_->shortClip().path);
        QVERIFY(player->showsProgress());
        QVERIFY(waitForVideo(viewer));
        // The short clip from its start, in its 4:3 picture.
        const QRect picture = player->pictureRect();
        // Fitted by height, so a 900 pixel tall picture is 1200 wide at 4:3, within a pixel.
        QCOMPARE(picture.height(), kWindowSize.height());
        QVERIFY(std::abs(picture.width() - kWindowSize.height() * 4 / 3) <= 1);
        // A frame within the first second shows the short clip started afresh rather than carrying
        // over the long clip's position.
        QVERIFY(frameShown(player) < VideoFixtures::kFramesPerSecond);
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_ + 1);
        key(viewer, Qt::Key_Right);
        // Checked right after the key, without waiting for events, so the player must be deleted
        // at once.
        QVERIFY(player.isNull());
        QVERIFY(!viewer->videoPlayer());
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_);
        key(viewer, Qt::Key_Right);
        QVERIFY(waitForVideo(viewer));
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_ + 1);
        viewer->close();
    }

    // The real clock runs while the fake one is held, so the player stays in its warm-up. Leaving
    // then must end it, and advancing the fake clock afterwards must not bring a player back.
    void leavingDuringTheWarmUpLeavesNoPlayer() {
        const QList<MediaItem> items{item("clip", "mp4", videos_->longClip().path),
                                     blankItems(1)[0]};
        ImageViewerOverlay* viewer = open(items[0], items);
        // Still warming up: the fake clock has not let its 50 ms pass.
        QTest::qWait(200);
        QVERIFY(viewer->videoPlayer()->showsProgress());
        key(viewer, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(VideoPlayer::liveCount(), baseLivePlayers_, kLoadTimeoutMs);
        // If anything from the warm-up were still pending, advancing past 50 ms would let it run
        // here.
        fixture_->clock.advance(100ms);
        QTest::qWait(300);
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_);
        viewer->close();
    }

    // Closing the window must end the player at once, since the count is checked without
    // processing events.
    void closingTheWindowEndsThePlayer() {
        const MediaItem clip = item("clip", "mp4", videos_->longClip().path);
        ImageViewerOverlay* viewer = open(clip, {clip});
        QVERIFY(waitForVideo(viewer));
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_ + 1);
        window_->close();
        QCOMPARE(VideoPlayer::liveCount(), baseLivePlayers_);
    }

    // A video item with no location falls back to the placeholder, creates no player and hides the
    // zoom controls.
    void videoWithoutSourceShowsThePlaceholder() {
        const MediaItem clip = item("clip", "mp4", std::nullopt);
        ImageViewerOverlay* viewer = open(clip, {clip});
        QCOMPARE(viewer->display(), Shown::placeholder);
        QVERIFY(!viewer->videoPlayer());
        QVERIFY(!viewer->isShown(Control::zoomIn));
        viewer->close();
    }

    // Space on the grid opens the viewer through the opener given to it. The playback flag is
    // false before and true while the viewer is open, the viewer starts at the selected tile, and
    // its navigation moves the grid's selection. Closing it clears the flag and gives focus back
    // to the grid.
    void gridSpaceOpensTheViewerWhileThePlaybackFlagIsSet() {
        const QList<MediaItem> tiles = blankItems(4);
        auto* grid = new MediaGrid(*fixture_->container, window_.get());
        grid->setViewerOpener([this, grid](const MediaItem& item, const QList<MediaItem>& items) {
            openTilesViewer(*fixture_->container, grid, item, items);
        });
        grid->setGeometry(window_->rect());
        grid->show();
        fixture_->showTiles(tiles);
        // Selecting tile 1 makes the viewer read "2 / 4" because positions are one-based.
        fixture_->container->read(browserProvider.notifier()).selectItem(tiles[1]);
        // The window must be active for setFocus to give the grid focus, which the end of the test
        // expects to be restored.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QVERIFY(!fixture_->container->read(playbackModeActiveProvider));
        QTest::keyClick(grid, Qt::Key_Space);
        auto* viewer = window_->findChild<ImageViewerOverlay*>();
        QVERIFY(viewer);
        QVERIFY(fixture_->container->read(playbackModeActiveProvider));
        QCOMPARE(viewer->positionText(), QStringLiteral("2 / 4"));
        QTest::keyClick(viewer, Qt::Key_Right);
        // The grid's selection follows the viewer.
        QCOMPARE(fixture_->container->read(browserProvider).selectedItem()->id(), tiles[2].id());
        QTest::keyClick(viewer, Qt::Key_Escape);
        QTRY_VERIFY(!window_->findChild<ImageViewerOverlay*>());
        QTRY_VERIFY(!fixture_->container->read(playbackModeActiveProvider));
        // The keyboard goes back to the grid.
        QTRY_VERIFY(grid->hasFocus());
    }

    // The preview lookup failing is a failure, not "No preview available";
    // once the service answers again, "Try again" brings the preview.
    void aFailedPreviewLookupIsSaidAndTriedAgain_data() {
        // true makes the revisions request fail with UNAVAILABLE. false keeps revisions working
        // and marks the first revision's artifacts to fail instead.
        QTest::addColumn<bool>("revisionsFail");
        QTest::newRow("revisions") << true;
        QTest::newRow("artifacts") << false;
    }
    void aFailedPreviewLookupIsSaidAndTriedAgain() {
        QFETCH(bool, revisionsFail);
        ClipListing listing;
        const std::vector<ClipTenant::ItemSpec> items{
            {.name = "shot", .revisions = {ClipTenant::revision(1, 1)}}};
        // failing is a copy, so items stays the healthy spec that is served later.
        std::vector<ClipTenant::ItemSpec> failing = items;
        failing[0].revisions[0].failArtifacts = !revisionsFail;
        listing.start(failing);
        if (revisionsFail) {
            listing.fake.setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::UNAVAILABLE,
                                                                "revisions down");
        }
        const QList<MediaItem> rows = listing.state().mediaItems().toList();
        QCOMPARE(rows.size(), 1);
        // Built directly on the listing's container rather than through open, so the test deletes
        // it itself. The single row is a bare item whose preview has to be looked up.
        auto* viewer = new ImageViewerOverlay(*listing.container, rows[0], rows, {});
        viewer->resize(kWindowSize);
        QVERIFY(quovex::test::waitUntil([&] { return viewer->display() == Shown::failed; }));
        QCOMPARE(viewer->failureCard()->view()->title(), QString("Could not look up the preview"));
        QVERIFY(!viewer->failureCard()->isHidden());

        // Serving the healthy spec lets the retry succeed. Success shows as the current item's
        // type moving away from "item".
        listing.tenant.serve(items);
        viewer->failureCard()->view()->retryButton()->click();
        QVERIFY(quovex::test::waitUntil(
            [&] { return viewer->currentItem().type() != QLatin1String("item"); }, 5000ms));
        QVERIFY(viewer->display() != Shown::failed);
        QVERIFY(viewer->failureCard()->isHidden());
        delete viewer;
    }

    // Both rows are bare items. The first viewer moves to the second row before the first lookup
    // answers, and that answer must not pull it back. A second viewer that stays put gets its
    // first row replaced.
    void previewReplacesABareItemUnlessOvertaken() {
        ClipListing listing;
        listing.start({{.name = "shot", .revisions = {ClipTenant::revision(1, 1)}},
                       {.name = "other", .revisions = {ClipTenant::revision(1, 1)}}});
        const QList<MediaItem> rows = listing.state().mediaItems().toList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].type(), QStringLiteral("item"));
        // Overtaken: the lookup for the first row answers after the move.
        auto* overtaken = new ImageViewerOverlay(*listing.container, rows[0], rows, {});
        overtaken->_navigateNext();
        const QString movedTo = overtaken->currentItem().id();
        QVERIFY(quovex::test::waitUntil(
            [&] { return overtaken->currentItem().type() != QLatin1String("item"); }, 5000ms));
        // The replaced item's id starts with the bare row's id, so a prefix check tells which row
        // was replaced.
        QVERIFY(overtaken->currentItem().id().startsWith(movedTo));
        QCOMPARE(overtaken->currentIndex(), 1);
        delete overtaken;

        auto* viewer = new ImageViewerOverlay(*listing.container, rows[0], rows, {});
        QVERIFY(quovex::test::waitUntil(
            [&] { return viewer->currentItem().type() != QLatin1String("item"); }, 5000ms));
        QVERIFY(viewer->currentItem().id().startsWith(rows[0].id()));
        // The replacement keeps position 1 of 2, with previous disabled.
        QCOMPARE(viewer->positionText(), QStringLiteral("1 / 2"));
        QCOMPARE(viewer->isEnabled(Control::previous), false);
        delete viewer;
    }
};

QTEST_MAIN(TestImageViewer)
#include "test_image_viewer.moc"
