// The video thumbnail view: placeholder, picture and error view, and only the
// latest request of a view deciding what it shows.
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/utils/text_hash.h"
#include "app/services/video_thumbnail_service.h"
#include "app/views/common/network_image.h"
#include "app/views/grid/clip_thumbnail.h"
#include "app/views/grid/video_thumbnail.h"
#include "platform/video/video_engine.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/video_fixtures.h"

using namespace quovex::app;
using quovex::test::waitUntil;
using Shown = VideoThumbnailRequest::Display;

// Each test gets a fresh cache directory and fresh extraction lists from init(), and cleanup()
// waits out any extraction still running before resetting the video engine and the service. The
// clip fixtures are built once for the whole run.
class VideoThumbnailTest : public QObject {
    Q_OBJECT

    std::unique_ptr<quovex::test::VideoFixtures> fixtures_;
    // Replaced in every init() and handed to the service as its application support directory, so
    // the thumbnail cache under "video_thumbnails" starts empty in each test.
    std::unique_ptr<QTemporaryDir> support_;
    // Sources reported by the service's extraction observer with done false, in the order their
    // extractions began.
    QStringList started_;
    // Sources reported with done true. When its size equals started_'s, no extraction is still
    // running, which cleanup() relies on.
    QStringList finished_;

    // Puts a ready thumbnail of `colour` into the cache for `source`.
    void precache(const QString& source, QColor colour) {
        // The same directory that unreadableCachedFileShowsTheErrorView builds. mkpath also
        // succeeds when the directory already exists.
        const QString dir = QDir(support_->path()).filePath(QStringLiteral("video_thumbnails"));
        QDir().mkpath(dir);
        // The file name is the source's text hash in base 36 plus ".jpg". Tests that precache
        // expect started_ to stay empty, so the service has to find the file under exactly this
        // name.
        const QString name = QString::number(textHash(source), 36) + QStringLiteral(".jpg");
        // One solid colour at 160x90, so a later centre-pixel check can tell which cached file
        // ended up on screen.
        QVERIFY(quovex::test::writePicture(QDir(dir).filePath(name), colour, {160, 90}, "JPG"));
    }

    // The thumbnail widget plus the two labels handed to it. The raw pointers are kept only so
    // tests can check each label's visibility.
    struct View {
        std::unique_ptr<VideoThumbnail> widget;
        QLabel* placeholder;
        QLabel* error;
    };
    // Builds a cover-fit thumbnail at 120x120 and shows it, so isVisible() and grab() reflect real
    // layout. This makes (60, 60) the centre pixel the tests sample.
    static View view(const QString& path) {
        auto* placeholder = new QLabel(QStringLiteral("loading"));
        auto* error = new QLabel(QStringLiteral("error"));
        View v{
            std::make_unique<VideoThumbnail>(path, VideoThumbnail::Fit::cover, placeholder, error),
            placeholder, error};
        v.widget->resize(120, 120);
        v.widget->show();
        return v;
    }

  private slots:
    // Runs once. An invalid fixture set fails the whole run with the fixture's own error text.
    void initTestCase() {
        fixtures_ = std::make_unique<quovex::test::VideoFixtures>();
        QVERIFY2(fixtures_->isValid(), qPrintable(fixtures_->error()));
    }

    // Clearing the image loader stops a picture decoded in an earlier test from being served from
    // memory.
    void init() {
        support_ = std::make_unique<QTemporaryDir>();
        started_.clear();
        finished_.clear();
        ImageLoader::instance().clearForTesting();
        const QString dir = support_->path();
        // The directory string is captured by value, so the lambda does not read support_ later.
        // The observer appends each source to started_ or finished_ according to done.
        videoThumbnailService().resetForTesting({
            .applicationSupportDirectory = [dir] { return dir; },
            .extractionObserver = [this](const QString& source,
                                         bool done) { (done ? finished_ : started_) << source; },
        });
    }

    // Waits up to 20 s until every started extraction has finished. Otherwise a late report would
    // land in the next test's lists, or an extraction would outlive the engine reset below.
    void cleanup() {
        QVERIFY(waitUntil([&] { return finished_.size() == started_.size(); },
                          std::chrono::seconds(20)));
        quovex::platform::VideoEngine::resetForTesting();
        // Empty options undo the directory and observer set in init().
        videoThumbnailService().resetForTesting({});
    }

    // With the file already cached, the placeholder is visible at first and gives way to the
    // picture. No extraction may start.
    void cachedThumbnailShowsPlaceholderFirstThenPicture() {
        const QString source = fixtures_->shortClip().path;
        precache(source, Qt::green);
        View v = view(source);
        QVERIFY(v.placeholder->isVisible());
        QVERIFY(!v.error->isVisible());
        QVERIFY(waitUntil([&] { return v.widget->request().display() == Shown::picture; }));
        QVERIFY(!v.placeholder->isVisible());
        QVERIFY(!v.error->isVisible());
        const QImage shown = v.widget->grab().toImage();
        const QColor middle = shown.pixelColor(60, 60);
        // Loose bounds (green above 200, red below 60) allow for JPEG drift in the cached green
        // picture. The colour name is printed on failure.
        QVERIFY2(middle.green() > 200 && middle.red() < 60, qPrintable(middle.name()));
        QCOMPARE(started_.size(), 0);
    }

    // The long clip's extraction is still running when the view switches to the cached clip. Once
    // that extraction finishes and its queued results are processed, the view must still show the
    // cached clip's green picture and path.
    void latestRequestDecides() {
        const QString slow = fixtures_->longClip().path;
        const QString cached = fixtures_->shortClip().path;
        precache(cached, Qt::green);
        View v = view(slow);
        // Waiting until the slow extraction has started makes sure its result really arrives after
        // the switch.
        QVERIFY(waitUntil([&] { return started_.contains(slow); }));
        v.widget->setVideoPath(cached);
        // The switch itself goes back to the placeholder before the new picture is ready.
        QVERIFY(v.placeholder->isVisible());
        QVERIFY(waitUntil([&] { return v.widget->request().display() == Shown::picture; }));
        QVERIFY(waitUntil([&] { return finished_.contains(slow); }, std::chrono::seconds(20)));
        // Runs anything the slow extraction queued, so a late delivery would show up in the checks
        // below.
        quovex::platform::processPendingEvents();
        QCOMPARE(v.widget->request().display(), Shown::picture);
        QCOMPARE(v.widget->request().videoPath(), cached);
        QVERIFY(v.widget->grab().toImage().pixelColor(60, 60).green() > 200);
        // The same path again loads nothing.
        v.widget->setVideoPath(cached);
        // Checked at once, with no wait: repeating the path does not drop the view back to the
        // placeholder.
        QCOMPARE(v.widget->request().display(), Shown::picture);
    }

    // Two views of the same uncached clip both reach the picture, while the observer counts a
    // single extraction.
    void twoViewsShareOneExtraction() {
        const QString source = fixtures_->shortClip().path;
        View first = view(source);
        View second = view(source);
        QVERIFY(waitUntil(
            [&] {
                return first.widget->request().display() == Shown::picture &&
                       second.widget->request().display() == Shown::picture;
            },
            std::chrono::seconds(20)));
        QCOMPARE(started_.size(), 1);
    }

    // "not a video" uses the working service. "no cache directory" makes the support-directory
    // function throw.
    void failureShowsTheErrorView_data() {
        QTest::addColumn<bool>("serviceBroken");
        QTest::newRow("not a video") << false;
        QTest::newRow("no cache directory") << true;
    }
    // Either failure must end with the error view shown, the placeholder hidden, and the request
    // reporting an error.
    void failureShowsTheErrorView() {
        QFETCH(bool, serviceBroken);
        if (serviceBroken) {
            videoThumbnailService().resetForTesting({
                .applicationSupportDirectory = []() -> QString {
                    throw std::runtime_error("no support directory");
                },
            });
        }
        View v = view(fixtures_->notAVideo());
        QVERIFY(waitUntil([&] { return v.error->isVisible(); }, std::chrono::seconds(20)));
        QVERIFY(!v.placeholder->isVisible());
        QVERIFY(v.widget->request().hasError());
    }

    // A cache file of non-JPEG bytes shows the error view, yet the request reports no error. The
    // error view is therefore not driven only by the request's hasError().
    void unreadableCachedFileShowsTheErrorView() {
        const QString source = fixtures_->shortClip().path;
        const QString dir = QDir(support_->path()).filePath(QStringLiteral("video_thumbnails"));
        QDir().mkpath(dir);
        // Same naming as precache(), so the service finds this file as its cached thumbnail.
        QFile broken(QDir(dir).filePath(QString::number(textHash(source), 36) + ".jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a jpeg");
        broken.close();
        View v = view(source);
        QVERIFY(waitUntil([&] { return v.error->isVisible(); }));
        QVERIFY(!v.widget->request().hasError());
    }

    // A listed video's thumbnail path is its location; over http that is the
    // video itself, so the tile and the drag image need a frame of it.
    void httpVideoShowsAFrameOfTheVideo_data() {
        QTest::addColumn<bool>("dragImage");
        QTest::newRow("tile") << false;
        QTest::newRow("drag image") << true;
    }
    // The loopback server serves the short clip, so the media item's location is an http URL
    // pointing to the video itself. The row picks the tile or the drag-image purpose.
    void httpVideoShowsAFrameOfTheVideo() {
        QFETCH(bool, dragImage);
        quovex::test::LoopbackFileServer server;
        QVERIFY(server.listen());
        server.addFile(QStringLiteral("clip.mp4"), fixtures_->shortClip().path);
        const QString url = server.urlFor(QStringLiteral("clip.mp4")).toString();
        const MediaItem video =
            quovex::test::clipItem(QStringLiteral("h"), QStringLiteral("mp4"), url, false,
                                   QStringLiteral("v1"), QStringLiteral("video"));
        ClipThumbnail thumbnail(
            video, 64,
            dragImage ? ClipThumbnail::Purpose::dragImage : ClipThumbnail::Purpose::tile);
        // Done once a frame shows, or once something other than an extraction
        // fetched the video and gave up.
        QVERIFY(waitUntil(
            [&] {
                // The second branch ends the wait early when no extraction started but the server
                // was still fetched and the state fell back to the placeholder icon. The
                // comparison below then fails plainly instead of timing out.
                const ClipThumbnailState::Kind kind = thumbnail.state().kind;
                return kind == ClipThumbnailState::Kind::image ||
                       (started_.isEmpty() && server.requestsFor(QStringLiteral("clip.mp4")) > 0 &&
                        kind == ClipThumbnailState::Kind::placeholderIcon);
            },
            std::chrono::seconds(20)));
        QCOMPARE(thumbnail.state().kind, ClipThumbnailState::Kind::image);
        // Exactly one extraction, and it is for the URL.
        QCOMPARE(started_, QStringList{url});
        // A non-negative frame number means the image is a frame of the served clip.
        QVERIFY(quovex::test::VideoFixtures::frameNumberShown(thumbnail.state().image) >= 0);
    }

    // The location is cached green and the thumbnail path is cached red. The tile starts as a
    // video spinner and ends green, while the drag image starts as a placeholder icon and ends
    // red. Neither needs an extraction.
    void tileShowsTheLocationAndTheDragImageTheThumbnailPath() {
        const QString location = fixtures_->longClip().path;
        const QString thumbnailPath = fixtures_->shortClip().path;
        precache(location, Qt::green);
        precache(thumbnailPath, Qt::red);
        MediaItem video({
            .id = QStringLiteral("v"),
            .name = QStringLiteral("V"),
            .type = QStringLiteral("mp4"),
            .kind = QStringLiteral("video"),
            .thumbnailPath = thumbnailPath,
            .location = location,
        });
        ClipThumbnail tile(video, 64, ClipThumbnail::Purpose::tile);
        ClipThumbnail drag(video, 64, ClipThumbnail::Purpose::dragImage);
        QCOMPARE(tile.state().kind, ClipThumbnailState::Kind::videoSpinner);
        QCOMPARE(drag.state().kind, ClipThumbnailState::Kind::placeholderIcon);
        QVERIFY(waitUntil([&] {
            return tile.state().kind == ClipThumbnailState::Kind::image &&
                   drag.state().kind == ClipThumbnailState::Kind::image;
        }));
        const QImage tileImage = tile.state().image;
        const QImage dragImage = drag.state().image;
        QVERIFY(tileImage.pixelColor(tileImage.rect().center()).green() > 200);
        QVERIFY(dragImage.pixelColor(dragImage.rect().center()).red() > 200);
        QCOMPARE(started_.size(), 0);
    }
};

// QTEST_MAIN supplies main() for this class. The .moc include is needed because the Q_OBJECT class
// is defined in this .cpp.
QTEST_MAIN(VideoThumbnailTest)
#include "test_video_thumbnail.moc"
