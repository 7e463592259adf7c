/*
 * Checks that the video engine's initialisation outcome decides player creation. A failure forced
 * through resetForTesting makes both the constructor and the coroutine create() throw VideoError
 * carrying that exact message. The failure is kept for later attempts. A working engine starts
 * once and makes players of both kinds. cleanup resets the engine after every test function, so
 * one test's outcome never decides the next.
 */
#include <QtTest>

#include "platform/video/video_engine.h"
#include "platform/video/video_error.h"
#include "platform/video/video_player.h"
#include "tests/support/task_outcome.h"

using quovex::platform::VideoEngine;
using quovex::platform::VideoError;
using quovex::platform::VideoPlayer;
using quovex::platform::VideoPlayerOptions;
using quovex::test::waitForFailure;

namespace {

// Both ways of making a player must fail alike.
QString asyncCreationFailure(const VideoPlayerOptions& options) {
    // The options go in by value: a coroutine copies by-value parameters into its frame, so the
    // task never refers to the caller's argument.
    return waitForFailure([](VideoPlayerOptions chosen) -> QCoro::Task<void> {
        co_await VideoPlayer::create(chosen);
    }(options));
}

// Returns an empty string when construction succeeds and the VideoError message otherwise; any
// other exception type escapes and fails the test.
QString creationFailure(const VideoPlayerOptions& options) {
    try {
        VideoPlayer player(options);
        return QString();
    } catch (const VideoError& error) {
        return error.message();
    }
}

}  // namespace

class VideoEngineTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { VideoEngine::resetForTesting(); }

    // Both rows use the same forced failure; only the options differ, defaults for the viewer and
    // forThumbnails() for the thumbnail row.
    void failedInitialisationMakesPlayerCreationFail_data() {
        QTest::addColumn<bool>("thumbnail");
        QTest::newRow("viewer") << false;
        QTest::newRow("thumbnail") << true;
    }

    void failedInitialisationMakesPlayerCreationFail() {
        QFETCH(bool, thumbnail);
        VideoEngine::resetForTesting(QStringLiteral("libmpv is not available"));
        const VideoPlayerOptions options =
            thumbnail ? VideoPlayerOptions::forThumbnails() : VideoPlayerOptions{};
        // The forced message must come back unchanged from both ways of creating a player.
        QCOMPARE(creationFailure(options), QStringLiteral("libmpv is not available"));
        QCOMPARE(asyncCreationFailure(options), QStringLiteral("libmpv is not available"));
    }

    void failureIsKeptForTheRun() {
        VideoEngine::resetForTesting(QStringLiteral("no engine"));
        QVERIFY_THROWS_EXCEPTION(VideoError, VideoEngine::ensureInitialized());
        // The forced failure was used up by the first attempt: later ones see the kept outcome.
        QVERIFY_THROWS_EXCEPTION(VideoError, VideoEngine::ensureInitialized());
        // Construction reports the same kept message, not a different one of its own.
        QCOMPARE(creationFailure({}), QStringLiteral("no engine"));
    }

    // Runs after cleanup with nothing forced; the second call must not throw, and both creation
    // paths then give an empty failure string.
    void workingEngineStartsOnceAndMakesPlayers() {
        VideoEngine::ensureInitialized();
        VideoEngine::ensureInitialized();
        QCOMPARE(creationFailure({}), QString());
        QCOMPARE(creationFailure(VideoPlayerOptions::forThumbnails()), QString());
        QCOMPARE(asyncCreationFailure(VideoPlayerOptions::forThumbnails()), QString());
    }
};

QTEST_GUILESS_MAIN(VideoEngineTest)
#include "test_video_engine.moc"
