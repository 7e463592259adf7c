/*
 * Tests the process-wide video thumbnail service through its JPEG cache. Before each test, init()
 * resets the service with a fresh temporary support directory, a DrivenClock and an observer that
 * records each extraction's start and end; cleanup() resets the engine and the service again.
 * Tests then request thumbnails and check the returned path, the cache file names (the base-36
 * text hash of the source plus ".jpg"), the JPEG's size and frame, the log lines and the order of
 * extractions. Because the clock is fake, drive() advances the fixed settle and size waits by
 * hand, while the engine's own events end the other waits. Other tests cover failing sources,
 * timeouts, failed initialisation, the least-recently-accessed cache limit, and the cache's size
 * and clearing.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/utils/text_hash.h"
#include "app/services/video_thumbnail_service.h"
#include "platform/async/fake_clock.h"
#include "platform/log/debug_log.h"
#include "platform/video/video_engine.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/task_outcome.h"
#include "tests/support/video_fixtures.h"

using namespace std::chrono_literals;
using quovex::app::textHash;
using quovex::app::VideoThumbnailService;
using quovex::app::videoThumbnailService;
using quovex::platform::FakeClock;
using quovex::platform::LogCapture;
using quovex::platform::VideoEngine;
using quovex::test::awaitTask;
using quovex::test::LoopbackFileServer;
using quovex::test::startTask;
using quovex::test::TaskOutcome;
using quovex::test::VideoClip;
using quovex::test::VideoFixtures;
using quovex::test::waitForFailure;
using quovex::test::waitUntil;
using std::chrono::milliseconds;

namespace {

using Outcome = std::shared_ptr<TaskOutcome<std::optional<QString>>>;

// The length of one fixture frame. A frame is accepted if it lies within two of these from the
// expected moment.
constexpr milliseconds kOneFrame(1000 / VideoFixtures::kFramesPerSecond);
// The wait after a seek. hasActiveTimer matches lengths exactly, so these four values must equal
// the service's.
constexpr milliseconds kSettleDelay = 500ms;
// The wait for the picture size, which drive() ends at once.
constexpr milliseconds kSizeLimit = 2s;
// The wait for the duration. The silent-server test lets it run to its end.
constexpr milliseconds kDurationLimit = 5s;
// One MB as 2^20 bytes. The cache limit is set in these units.
constexpr qint64 kMegabyte = 1048576;

// A fake clock that tells which waits are running and for how long in real
// time, so that a test can cut the fixed waits short and let the engine's
// events end the others.
class DrivenClock : public FakeClock {
  public:
    // Whether a timer of `length` has been running for `realTime` at least.
    bool hasActiveTimer(milliseconds length, milliseconds realTime = 0ms) const {
        // Records whose timer has expired fail lock() and are skipped.
        for (const Started& started : started_) {
            const auto state = started.timer.lock();
            if (state && state->active && started.length == length &&
                started.since.elapsed() >= realTime.count()) {
                return true;
            }
        }
        return false;
    }

  protected:
    void start(const std::shared_ptr<quovex::platform::detail::TimerState>& timer,
               milliseconds interval) override {
        // The elapsed timer starts before the record is stored. The stored copy keeps that start.
        Started started{timer, interval, {}};
        started.since.start();
        started_.push_back(started);
        // Hands on to FakeClock, which still owns the timer.
        FakeClock::start(timer, interval);
    }

  private:
    // A weak pointer, so the record never keeps a finished timer alive.
    struct Started {
        std::weak_ptr<quovex::platform::detail::TimerState> timer;
        milliseconds length;
        QElapsedTimer since;
    };
    // Grows with each started timer and is never pruned. Each test makes a new clock.
    std::vector<Started> started_;
};

// The cache file name without ".jpg": the hash of the source text exactly as given, written in
// base 36.
QString cacheKey(const QString& source) {
    return QString::number(textHash(source), 36);
}

// The QVERIFY macros only return from this function on failure, so the calling test goes on.
void writeFile(const QString& path, qint64 size) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'x')), size);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, which then fails the JPEG checks.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList fileNames(const QString& directory) {
    // Files only, sorted by name, so subdirectories are not listed and comparisons don't depend on
    // directory order.
    return QDir(directory).entryList(QDir::Files, QDir::Name);
}

// Accepts connections and never answers: a source whose duration never arrives.
class SilentServer : public QTcpServer {
  public:
    SilentServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Gives each accepted socket a parent, so it stays open, unread and unanswered,
                // until the server is destroyed.
                socket->setParent(this);
            }
        });
    }
};

}  // namespace

class VideoThumbnailServiceTest : public QObject {
    Q_OBJECT
  private:
    // Built once for all tests in initTestCase.
    std::unique_ptr<VideoFixtures> fixtures_;
    // Recreated for each test, so every test starts with no cache files.
    std::unique_ptr<QTemporaryDir> support_;
    std::unique_ptr<DrivenClock> clock_;
    // The sources of started extractions, in order.
    QStringList extractions_;
    // "start <source>" and "end <source>" entries, used to check that extractions do not overlap.
    QStringList events_;

    // One process-wide instance. Its state lasts between tests unless resetForTesting clears it.
    VideoThumbnailService& service() { return videoThumbnailService(); }
    QString cacheDir() const { return support_->filePath(QStringLiteral("video_thumbnails")); }
    QString cachePath(const QString& source) const {
        return QDir(cacheDir()).filePath(cacheKey(source) + QStringLiteral(".jpg"));
    }
    const VideoClip& clip(const QString& name) const {
        return name == QLatin1String("long") ? fixtures_->longClip() : fixtures_->shortClip();
    }

    void resetService(std::function<QString()> supportDirectory, bool fakeTime = true) {
        extractions_.clear();
        events_.clear();
        // A null clock when fakeTime is false, so the service's waits run in real time.
        service().resetForTesting({
            .applicationSupportDirectory = std::move(supportDirectory),
            .clock = fakeTime ? clock_.get() : nullptr,
            .extractionObserver =
                [this](const QString& source, bool finished) {
                    // finished is false when an extraction starts, so only starts are counted as
                    // extractions.
                    if (!finished) {
                        extractions_ << source;
                    }
                    events_ << (finished ? QStringLiteral("end ") : QStringLiteral("start ")) +
                                   source;
                },
        });
    }

    // Until `outcome` is in, ends the fixed waits of each extraction: the one
    // after the seek once the engine has had that time to settle, the one for
    // the picture size at once (the size is never announced again after the
    // seek). The engine's own events end the rest.
    bool drive(const Outcome& outcome, milliseconds limit = 20s) {
        // Polls with waitUntil until the outcome is in or `limit` passes. Each poll may advance
        // the clock, and the result is false on timeout.
        return waitUntil(
            [&] {
                // The settle wait is ended only after it has run 500 ms in real time, so the
                // engine has really had that time.
                if (clock_->hasActiveTimer(kSettleDelay, kSettleDelay)) {
                    clock_->advance(kSettleDelay);
                }
                // The size wait is ended at once, whatever its age.
                if (clock_->hasActiveTimer(kSizeLimit)) {
                    clock_->advance(kSizeLimit);
                }
                return outcome->finished;
            },
            limit);
    }

    // Starts one request and drives it to the end. A request that never finishes or that fails
    // gives nullopt with a warning.
    std::optional<QString> thumbnail(const QString& source) {
        const Outcome outcome = startTask(service().getThumbnail(source));
        if (!drive(outcome)) {
            qWarning("the thumbnail request did not finish");
            return std::nullopt;
        }
        if (outcome->error) {
            qWarning("the thumbnail request failed");
            return std::nullopt;
        }
        // The value is itself optional: nullopt when the service had no thumbnail.
        return *outcome->value;
    }

  private slots:
    void initTestCase() {
        fixtures_ = std::make_unique<VideoFixtures>();
        QVERIFY2(fixtures_->isValid(), qPrintable(fixtures_->error()));
    }

    void init() {
        // A fresh support directory for each test. The cache lives in its "video_thumbnails"
        // subdirectory.
        support_ = std::make_unique<QTemporaryDir>();
        QVERIFY(support_->isValid());
        clock_ = std::make_unique<DrivenClock>();
        const QString path = support_->path();
        resetService([path] { return path; });
    }

    void cleanup() {
        // The engine is reset first, then the service, and only then the clock that the service
        // points to.
        VideoEngine::resetForTesting();
        service().resetForTesting({});
        clock_.reset();
        support_.reset();
    }

    void thumbnailIsAJpegOfAnEarlyFrame_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("overHttp");
        QTest::addColumn<bool>("realTime");
        QTest::addColumn<int>("momentMs");
        // The expected moment: for the 2.5 s clip 250 ms, a tenth; for the 12 s clip 1000 ms.
        QTest::newRow("2.5 s at a tenth") << "short" << false << false << 250;
        QTest::newRow("12 s at one second") << "long" << false << false << 1000;
        // The same clip served from the loopback file server, so the source is an http address.
        QTest::newRow("12 s over http") << "long" << true << false << 1000;
        // Every wait at its full length, as in the application.
        QTest::newRow("2.5 s in real time") << "short" << false << true << 250;
    }

    void thumbnailIsAJpegOfAnEarlyFrame() {
        QFETCH(QString, clip);
        QFETCH(bool, overHttp);
        QFETCH(bool, realTime);
        QFETCH(int, momentMs);
        const VideoClip& video = this->clip(clip);
        LoopbackFileServer server;
        QVERIFY(server.listen());
        // A new name for each row, so the server's request count belongs to this row only.
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + ".mp4";
        server.addFile(name, video.path);
        const QString source = overHttp ? server.urlFor(name).toString() : video.path;
        if (realTime) {
            const QString path = support_->path();
            // Without the fake clock, drive() finds no timers to advance, and every wait runs its
            // full length.
            resetService([path] { return path; }, false);
        }

        const std::optional<QString> path = thumbnail(source);

        QCOMPARE(path, std::optional<QString>(cachePath(source)));
        QCOMPARE(fileNames(cacheDir()), QStringList{cacheKey(source) + QStringLiteral(".jpg")});
        const QByteArray jpeg = readFile(*path);
        // Every JPEG starts with FF D8 FF.
        QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
        const QImage picture = QImage::fromData(jpeg, "JPEG");
        QCOMPARE(picture.size(), video.size);
        const milliseconds shown = VideoFixtures::momentShown(picture);
        // The frame's own time mark must lie within two frames (about one frame either way of a
        // small error) of the expected moment.
        QVERIFY2(std::chrono::abs(shown - milliseconds(momentMs)) <= 2 * kOneFrame,
                 qPrintable(QStringLiteral("shows %1 ms").arg(shown.count())));
        // Only the http rows may make requests to the server.
        QCOMPARE(server.requestsFor(name) > 0, overHttp);
        // One extraction per request. A second would mean the first result was not used.
        QCOMPARE(extractions_, QStringList{source});
    }

    void cacheKeyIsTheHashOfTheTextAsGiven_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("abc") << "abc"
                             << "ci8l7f.jpg";
        QTest::newRow("empty") << ""
                               << "1.jpg";
    }

    // A file made in an earlier run is found by its name; from then on the
    // path comes from memory, without looking at the disk again.
    void cacheKeyIsTheHashOfTheTextAsGiven() {
        QFETCH(QString, source);
        QFETCH(QString, fileName);
        // Confirms the cache is empty. The call also leaves the cache directory in place for the
        // writeFile below.
        QVERIFY(awaitTask(service().getCacheSize()) == 0);
        const QString path = QDir(cacheDir()).filePath(fileName);
        writeFile(path, 10);

        // The file is found on disk by its name, so nothing is extracted.
        QCOMPARE(thumbnail(source), std::optional<QString>(path));
        QVERIFY(QFile::remove(path));
        // After removal the same path is still returned, this time from memory.
        QCOMPARE(thumbnail(source), std::optional<QString>(path));
        QCOMPARE(extractions_, QStringList());
    }

    // Both open the same file, yet the key is taken before normalising.
    void surroundingBlanksGiveAnotherThumbnail() {
        const QString plain = fixtures_->shortClip().path;
        // The same file with blanks around it. The key is taken before trimming, so the key
        // differs.
        const QString padded = QStringLiteral("  ") + plain + QStringLiteral("\t");

        const std::optional<QString> first = thumbnail(plain);
        const std::optional<QString> second = thumbnail(padded);

        QCOMPARE(first, std::optional<QString>(cachePath(plain)));
        QCOMPARE(second, std::optional<QString>(cachePath(padded)));
        QVERIFY(first != second);
        QCOMPARE(fileNames(cacheDir()).size(), 2);
        // Two extractions, one for each text.
        QCOMPARE(extractions_, (QStringList{plain, padded}));
    }

    void queuedRequestsShareOneExtractionAndRunInOrder() {
        const QString first = fixtures_->longClip().path;
        const QString second = fixtures_->shortClip().path;
        // All four requests are started before any is driven, so they queue behind each other.
        const Outcome a1 = startTask(service().getThumbnail(first));
        const Outcome b1 = startTask(service().getThumbnail(second));
        const Outcome b2 = startTask(service().getThumbnail(second));
        const Outcome a2 = startTask(service().getThumbnail(first));

        // Driving any outcome also advances the shared clock for the extractions still queued.
        for (const Outcome& outcome : {a1, b1, b2, a2}) {
            QVERIFY(drive(outcome));
            QVERIFY(!outcome->error);
        }

        QCOMPARE(*a1->value, std::optional<QString>(cachePath(first)));
        // a2 joined a1's extraction. The events below show no third start.
        QCOMPARE(*a2->value, *a1->value);
        QCOMPARE(*b1->value, std::optional<QString>(cachePath(second)));
        QCOMPARE(*b2->value, *b1->value);
        // One at a time, in the order asked.
        QCOMPARE(events_, (QStringList{"start " + first, "end " + first, "start " + second,
                                       "end " + second}));
    }

    void failedExtractionYieldsNothingAndIsTriedAgain_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("logLine");
        // An empty logLine means the service must log nothing for this row.
        QTest::newRow("not a video") << "text" << QString();
        QTest::newRow("missing file") << "missing" << QString();
        QTest::newRow("http not found") << "http404" << QString();
        QTest::newRow("refused protocol")
            << "ftp"
            << "VideoThumbnailService: open failed src=ftp://127.0.0.1:1/clip.mp4 err=Protocol "
               "not allowed: ftp";
        QTest::newRow("impossible file location")
            << "badpath"
            << "VideoThumbnailService: Error extracting thumbnail: Illegal character in path: "
               "bad|name.mp4";
        // The cache directory is removed after initialisation. Writing the picture then fails.
        QTest::newRow("cache directory gone")
            << "nodir"
            << "VideoThumbnailService: Error extracting thumbnail: Cannot write ";
    }

    // Engine failures found after opening (no duration, no frame) end the wait early.
    void failedExtractionYieldsNothingAndIsTriedAgain() {
        QFETCH(QString, which);
        QFETCH(QString, logLine);
        LoopbackFileServer server;
        QVERIFY(server.listen());
        QString source;
        if (which == QLatin1String("text")) {
            source = fixtures_->notAVideo();
        } else if (which == QLatin1String("missing")) {
            source = fixtures_->missingPath();
        } else if (which == QLatin1String("http404")) {
            source = server.urlFor(QStringLiteral("nothing.mp4")).toString();
        } else if (which == QLatin1String("ftp")) {
            source = QStringLiteral("ftp://127.0.0.1:1/clip.mp4");
        } else if (which == QLatin1String("badpath")) {
            // "|" in the file name makes the service refuse the path.
            source = QStringLiteral("C:\\clips\\bad|name.mp4");
        } else {
            source = fixtures_->shortClip().path;
            // Initialises the service first, so the directory exists before it is removed.
            awaitTask(service().init());
            QVERIFY(QDir(cacheDir()).removeRecursively());
        }
        LogCapture log;

        // Asking twice: a failure is not remembered, so the second call extracts again.
        QCOMPARE(thumbnail(source), std::nullopt);
        QCOMPARE(thumbnail(source), std::nullopt);

        QCOMPARE(extractions_, (QStringList{source, source}));
        QVERIFY(!QFileInfo::exists(cachePath(source)));
        const QStringList lines = log.lines().filter(QStringLiteral("VideoThumbnailService"));
        if (logLine.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            // One log line per attempt.
            QCOMPARE(lines.size(), 2);
            for (const QString& line : lines) {
                QVERIFY2(line.startsWith(logLine), qPrintable(line));
            }
        }
    }

    void durationThatNeverArrivesEndsTheWaitAfterFiveSeconds() {
        SilentServer server;
        // Accepts the connection but never sends data, so the engine learns no duration.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString source =
            QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(server.serverPort());
        const Outcome outcome = startTask(service().getThumbnail(source));

        // The five-second wait starts only after the source has been opened.
        QVERIFY(waitUntil([&] { return clock_->hasActiveTimer(kDurationLimit); }));
        // Lets the engine's pending work run before the clock moves.
        QTest::qWait(100);
        // 4999 ms is one millisecond short. After pending events run, the request is still open.
        clock_->advance(kDurationLimit - 1ms);
        quovex::platform::processPendingEvents();
        QVERIFY(!outcome->finished);
        clock_->advance(1ms);

        QVERIFY(waitUntil([&] { return outcome->finished; }));
        // Running out of time is not an error. The request simply gives no thumbnail.
        QVERIFY(!outcome->error);
        QCOMPARE(*outcome->value, std::nullopt);
        // Without a duration no seek happens, so no settle wait is started.
        QVERIFY(!clock_->hasActiveTimer(kSettleDelay));
        QCOMPARE(fileNames(cacheDir()), QStringList());
    }

    void engineThatFailedToStartYieldsNoThumbnails() {
        // Makes the engine's start fail with this text.
        VideoEngine::resetForTesting(QStringLiteral("libmpv is not available"));
        LogCapture log;

        QCOMPARE(thumbnail(fixtures_->shortClip().path), std::nullopt);
        QCOMPARE(thumbnail(fixtures_->longClip().path), std::nullopt);

        const QString line = QStringLiteral(
            "VideoThumbnailService: Failed to initialize video engine: libmpv is "
            "not available");
        // The same line twice: the start failure is not remembered between requests.
        QCOMPARE(log.lines().filter(QStringLiteral("VideoThumbnailService")),
                 (QStringList{line, line}));
        QCOMPARE(fileNames(cacheDir()), QStringList());
    }

    void failedInitialisation_data() {
        QTest::addColumn<bool>("resolvable");
        QTest::newRow("no support directory") << false;
        QTest::newRow("cache directory cannot be made") << true;
    }

    // Once the directory is known, later calls use it as it is; before, the
    // failure is repeated.
    void failedInitialisation() {
        QFETCH(bool, resolvable);
        // A plain file. Used as the support directory, it blocks creating "video_thumbnails"
        // inside it.
        const QString blocker = support_->filePath(QStringLiteral("blocker"));
        writeFile(blocker, 1);
        QString expected;
        if (resolvable) {
            resetService([blocker] { return blocker; });
            expected = QStringLiteral("Cannot create the directory ") + blocker +
                       QStringLiteral("/video_thumbnails");
        } else {
            // The support directory cannot be found at all.
            resetService([]() -> QString { throw std::runtime_error("no support directory"); });
            expected = QStringLiteral("no support directory");
        }
        // Wraps the call in a Task<void>, so waitForFailure can take it like clearCache().
        const auto thumbnailFailure = [](QString source) -> QCoro::Task<void> {
            co_await videoThumbnailService().getThumbnail(source);
        };
        const auto sizeFailure = []() -> QCoro::Task<void> {
            co_await videoThumbnailService().getCacheSize();
        };

        QCOMPARE(waitForFailure(thumbnailFailure(fixtures_->shortClip().path)), expected);
        if (resolvable) {
            // Once the directory is known, size and clearing work on the missing directory and
            // give 0 and no error.
            QCOMPARE(waitForFailure(sizeFailure()), QString());
            QCOMPARE(awaitTask(service().getCacheSize()), 0);
            QCOMPARE(waitForFailure(service().clearCache()), QString());
        } else {
            // While the directory is unknown, every call repeats the same failure.
            QCOMPARE(waitForFailure(sizeFailure()), expected);
            QCOMPARE(waitForFailure(service().clearCache()), expected);
            QCOMPARE(waitForFailure(thumbnailFailure(fixtures_->shortClip().path)), expected);
        }
        // No extraction is ever started when initialisation fails.
        QCOMPARE(extractions_, QStringList());
    }

    void cacheLimitDeletesLeastRecentlyAccessedFiles_data() {
        QTest::addColumn<bool>("autoClear");
        QTest::addColumn<int>("limitMb");
        QTest::addColumn<QStringList>("deleted");
        // 3 MB of older files: freeing 2 MB and the new picture takes three of them.
        QTest::newRow("1 MB limit") << true << 1 << QStringList{"ci8l7f.jpg", "zz.jpg", "aa.jpg"};
        // 3 MB plus the new picture stays under 4 MB.
        QTest::newRow("under the limit") << true << 4 << QStringList();
        // Without automatic clearing, nothing is removed at any size.
        QTest::newRow("automatic clearing off") << false << 1 << QStringList();
    }

    void cacheLimitDeletesLeastRecentlyAccessedFiles() {
        QFETCH(bool, autoClear);
        QFETCH(int, limitMb);
        QFETCH(QStringList, deleted);
        // Initialises the service so the cache directory exists for the files below.
        awaitTask(service().init());
        // Accessed in this order, modified in the opposite one; "ci8l7f" is the key of "abc".
        const QList<std::pair<QString, qint64>> files{{"ci8l7f.jpg", kMegabyte},
                                                      {"zz.jpg", kMegabyte},
                                                      {"aa.jpg", kMegabyte / 2},
                                                      {"mm.jpg", kMegabyte / 2}};
        // Ten days back, so all four files are older than the new picture.
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-10);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString path = QDir(cacheDir()).filePath(files[i].first);
            writeFile(path, files[i].second);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Access times rise with the index while modification times fall. Removal by
            // modification time would pick other files than removal by access time.
            QVERIFY(file.setFileTime(base.addSecs(3600 * i), QFileDevice::FileAccessTime));
            QVERIFY(file.setFileTime(base.addSecs(-3600 * i), QFileDevice::FileModificationTime));
        }
        const QString abcPath = QDir(cacheDir()).filePath(QStringLiteral("ci8l7f.jpg"));
        LogCapture log;
        // The new limit is only applied after the next new picture.
        service().updateSettings(autoClear, limitMb);

        // A thumbnail found on disk is nothing new: nothing is checked yet.
        QCOMPARE(thumbnail(QStringLiteral("abc")), std::optional<QString>(abcPath));
        QTest::qWait(50);
        // All four files are still there after the cache hit.
        QCOMPARE(fileNames(cacheDir()).size(), 4);

        const QString source = fixtures_->shortClip().path;
        QCOMPARE(thumbnail(source), std::optional<QString>(cachePath(source)));
        if (!deleted.isEmpty()) {
            // aa.jpg is the last of the three in access order. Its removal marks the end of the
            // clearing.
            QVERIFY(waitUntil([&] { return !QFileInfo::exists(cacheDir() + "/aa.jpg"); }));
        }
        // The check runs on by itself; this is ample for it to finish (or to do nothing).
        QTest::qWait(200);

        QStringList expected{"aa.jpg", "ci8l7f.jpg", "mm.jpg", "zz.jpg",
                             cacheKey(source) + QStringLiteral(".jpg")};
        for (const QString& name : deleted) {
            expected.removeOne(name);
        }
        expected.sort();
        QCOMPARE(fileNames(cacheDir()), expected);
        // Clearing the cache logs nothing.
        QCOMPARE(log.lines().filter(QStringLiteral("VideoThumbnailService")), QStringList());
        // A deleted file is forgotten too: "abc" is extracted again (and fails).
        extractions_.clear();
        // With ci8l7f.jpg gone, its path must also be forgotten in memory.
        const bool abcDeleted = deleted.contains(QStringLiteral("ci8l7f.jpg"));
        QCOMPARE(thumbnail(QStringLiteral("abc")),
                 abcDeleted ? std::nullopt : std::optional<QString>(abcPath));
        // "abc" is not a video file, so the new extraction fails.
        QCOMPARE(extractions_, abcDeleted ? QStringList{"abc"} : QStringList());
    }

    void cacheSizeCountsTheFilesAndClearingEmptiesIt() {
        const QString source = fixtures_->shortClip().path;
        QCOMPARE(thumbnail(source), std::optional<QString>(cachePath(source)));
        const qint64 pictureSize = QFileInfo(cachePath(source)).size();
        writeFile(QDir(cacheDir()).filePath(QStringLiteral("other.jpg")), 1000);
        // Files in subdirectories are neither counted nor cleared.
        QVERIFY(QDir(cacheDir()).mkdir(QStringLiteral("nested")));
        writeFile(QDir(cacheDir()).filePath(QStringLiteral("nested/inner.jpg")), 5000);

        // Only top-level files count: the picture plus 1000 bytes, without the 5000 bytes in
        // "nested".
        QCOMPARE(awaitTask(service().getCacheSize()), pictureSize + 1000);

        awaitTask(service().clearCache());
        QCOMPARE(fileNames(cacheDir()), QStringList());
        // Clearing leaves subdirectories and their files in place.
        QVERIFY(QFileInfo::exists(QDir(cacheDir()).filePath(QStringLiteral("nested/inner.jpg"))));
        QCOMPARE(awaitTask(service().getCacheSize()), 0);

        // Not remembered any more: made anew.
        QCOMPARE(thumbnail(source), std::optional<QString>(cachePath(source)));
        // The cleared path is forgotten, so the same source is extracted a second time.
        QCOMPARE(extractions_, (QStringList{source, source}));
        QVERIFY(QFileInfo::exists(cachePath(source)));

        // Without its directory the cache is empty.
        QVERIFY(QDir(cacheDir()).removeRecursively());
        // A missing directory counts as empty, and clearing it does not fail.
        QCOMPARE(awaitTask(service().getCacheSize()), 0);
        awaitTask(service().clearCache());
    }
};

QTEST_GUILESS_MAIN(VideoThumbnailServiceTest)
#include "test_video_thumbnail_service.moc"
