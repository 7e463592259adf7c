/*
 * Drives SocialSharingService::postToTwitter against a local fake X API and checks which requests
 * it sends, in what order and with what bodies. Each test builds a Poster, which first connects to
 * the fake through a real OAuth 1.0a exchange so that the fake knows the access token, then posts
 * text with or without a media file from a scratch directory. Results are read both from the
 * returned ShareResult and from the fake's recorded requests, which steps() reduces to a list of
 * command or path names. Data rows cover the size limits, the segmented video upload and its
 * processing waits on a fake clock, failing upload steps, error texts taken from X's answers, and
 * keeping secrets out of the log.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

#include "app/services/social_sharing_service.h"
#include "platform/async/fake_clock.h"
#include "platform/log/debug_log.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_x_api.h"

using namespace quovex;
using namespace quovex::app;
using namespace std::chrono_literals;
using test::FakeXApi;

// Lets FakeXApi::Answer be a QTest data column, as failedPostsCarryXsWords_data uses it.
Q_DECLARE_METATYPE(FakeXApi::Answer)

namespace {

// Builds a deterministic buffer, so the bytes the fake receives can be compared against a fresh
// copy without keeping the file around.
QByteArray patterned(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        // The i*131 term alone would repeat every 256 bytes. The i/7919 term shifts the sequence
        // every 7919 bytes, so a segment sent from the wrong offset is unlikely to match. Byte 2
        // is 262 & 255 = 6, and byte 7919 is (1037389 + 1) & 255 = 78.
        bytes[i] = char((i * 131 + i / 7919) & 0xff);
    }
    return bytes;
}

// Posting against the fake X with an account it issued.
struct Poster {
    // Each test that builds a Poster gets a listening fake, a scratch directory and a connected
    // account before it posts anything.
    Poster() {
        QVERIFY(x.listen());
        QVERIFY(dir.isValid());
        // Issued tokens start with these markers, so postingLogsNoSecret can search the log for
        // "MARK" to catch any credential.
        x.setTokenMarkers("MARKTOKEN", "MARKSECRET", "MARKVERIFIER");
        connect();
    }

    // Runs a real connection so that the fake knows the access token.
    void connect() {
        // The fake issues tokens only through its flow; walk it by hand.
        OAuth1Signer signer(QString::fromLatin1(FakeXApi::CONSUMER_KEY),
                            QString::fromLatin1(FakeXApi::CONSUMER_SECRET));
        // The three legs below are request token, approval and access token, each a form POST with
        // an empty body, signed with the consumer pair.
        QNetworkAccessManager http;
        const QUrl requestUrl(x.baseUrl() + "/oauth/request_token");
        QNetworkRequest request(requestUrl);
        // The first leg carries only the callback; the fake answers with a temporary token and its
        // secret as form fields.
        request.setRawHeader(
            "Authorization",
            signer.authorization({.method = "POST",
                                  .url = requestUrl,
                                  .callback = QStringLiteral("http://localhost:1/callback")}));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply* reply = http.post(request, QByteArray());
        QVERIFY(test::waitUntil([&] { return reply->isFinished(); }));
        const QUrlQuery issued(QString::fromUtf8(reply->readAll()));
        reply->deleteLater();
        const QString token = issued.queryItemValue("oauth_token");
        // Approval goes straight to the fake, with no browser, and returns the verifier the last
        // leg needs.
        const QUrlQuery approved(
            x.approve(QUrl(x.baseUrl() + "/oauth/authorize?oauth_token=" + token)));
        const QUrl accessUrl(x.baseUrl() + "/oauth/access_token");
        QNetworkRequest access(accessUrl);
        // The last leg is signed with the temporary token's secret and carries the verifier. Both
        // come from the earlier replies, so the legs must run in this order.
        access.setRawHeader(
            "Authorization",
            signer.authorization({.method = "POST",
                                  .url = accessUrl,
                                  .token = token,
                                  .verifier = approved.queryItemValue("oauth_verifier"),
                                  .tokenSecret = issued.queryItemValue("oauth_token_secret")}));
        access.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = http.post(access, QByteArray());
        QVERIFY(test::waitUntil([&] { return reply->isFinished(); }));
        const QUrlQuery tokens(QString::fromUtf8(reply->readAll()));
        reply->deleteLater();
        accessToken = tokens.queryItemValue("oauth_token");
        accessSecret = tokens.queryItemValue("oauth_token_secret");
        // Proves the fake issued the access token itself, not an empty or stray value.
        QVERIFY(accessToken.startsWith("MARKTOKEN"));
        // Drops the connection requests so that steps() and requests() in each test see only the
        // posting.
        x.clearRequests();
    }

    // Writes size patterned bytes under name in the scratch directory and returns the full path.
    QString file(const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(patterned(size));
        return path;
    }

    // Starts a post without waiting for it, for tests that must move the fake clock while the
    // upload waits. A given secret replaces the account's own.
    platform::SharedFuture<ShareResult> start(std::optional<QString> media,
                                              QString text = QStringLiteral("Hello"),
                                              std::optional<QString> secret = {}) {
        return platform::SharedFuture<ShareResult>::fromTask(SocialSharingService::postToTwitter(
            x.config(), accessToken, secret ? secret : std::optional<QString>(accessSecret),
            std::move(media), std::move(text), {.clock = &clock}));
    }

    // Runs a post to completion, waiting up to 20 s, with the fake clock injected so processing
    // waits can be tested.
    ShareResult post(std::optional<QString> media, QString text = QStringLiteral("Hello")) {
        return test::awaitTask(SocialSharingService::postToTwitter(
                                   x.config(), accessToken, accessSecret, std::move(media),
                                   std::move(text), {.clock = &clock}),
                               20s);
    }

    // Reduces the recorded requests to names in arrival order, using the upload command when there
    // is one and the path otherwise.
    QStringList steps() const {
        QStringList list;
        for (const auto& request : x.requests()) {
            // A request whose signature the fake rejected is prefixed with "UNSIGNED ", so every
            // expected list of bare names also asserts that each request was signed.
            list.append(request.signatureValid ? QString() : QStringLiteral("UNSIGNED "));
            list.last() +=
                (request.command.isEmpty() ? QString::fromLatin1(request.path) : request.command);
        }
        return list;
    }

    // Parses the body of the last /2/tweets request; it is a null json value when no post was
    // sent.
    nlohmann::json tweet() const {
        const auto posts = x.requestsFor("/2/tweets");
        return posts.isEmpty() ? nlohmann::json()
                               : nlohmann::json::parse(posts.last().body.toStdString());
    }

    FakeXApi x;
    QTemporaryDir dir;
    platform::FakeClock clock;
    QString accessToken;
    QString accessSecret;
};

}  // namespace

class TestSocialSharingService : public QObject {
    Q_OBJECT

  private slots:
    void postsTextAloneAndLinksThePost() {
        Poster poster;
        const ShareResult result = poster.post(std::nullopt, "Check out this asset!");
        QVERIFY(result.isSuccess());
        QCOMPARE(result.postUrl(),
                 std::optional<QString>("https://x.test/i/web/status/1799000000000000001"));
        QVERIFY(!result.mediaSkipped());
        // Text alone goes out as a single create-post request, with no upload step.
        QCOMPARE(poster.steps(), QStringList({"/2/tweets"}));
        QCOMPARE(poster.tweet(), nlohmann::json({{"text", "Check out this asset!"}}));
        // The post body is JSON, unlike the form-encoded upload commands.
        QCOMPARE(poster.x.requests()[0].headers.value("content-type"),
                 QByteArray("application/json"));
    }

    // Two rows on each side of the image limit: exactly MAX_IMAGE_BYTES is uploaded, and one byte
    // more skips the media while the text is still posted.
    void imagesUpToTheLimitAreUploaded_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("at the limit") << SocialSharingService::MAX_IMAGE_BYTES << true;
        QTest::newRow("one byte more") << SocialSharingService::MAX_IMAGE_BYTES + 1 << false;
    }

    void imagesUpToTheLimitAreUploaded() {
        QFETCH(qint64, size);
        QFETCH(bool, uploaded);
        Poster poster;
        const QString path = poster.file("still.png", size);
        const ShareResult result = poster.post(path);
        QVERIFY(result.isSuccess());
        QCOMPARE(result.mediaSkipped(), !uploaded);
        if (!uploaded) {
            QCOMPARE(poster.steps(), QStringList({"/2/tweets"}));
            QVERIFY(!poster.tweet().contains("media"));
            return;
        }
        QCOMPARE(poster.steps(), QStringList({"image", "/2/tweets"}));
        const auto image = poster.x.requestsFor("image")[0];
        // Images go up in one request whose only field is the base64 media_data, which must decode
        // back to the exact file bytes.
        QCOMPARE(image.fields.keys(), QStringList({"media_data"}));
        QCOMPARE(QByteArray::fromBase64(image.fields.value("media_data").toLatin1()),
                 patterned(size));
        // The post refers to the media by the id the fake handed out for the upload.
        QCOMPARE(poster.tweet()["media"], nlohmann::json({{"media_ids", {"9001"}}}));
    }

    // A video takes the segmented flow: INIT, one APPEND per segment, FINALIZE, then a STATUS
    // check before the post.
    void videosGoUpInIntactSegments() {
        Poster poster;
        const QString path = poster.file("clip.mp4", 12'000'000);
        const ShareResult result = poster.post(path);
        QVERIFY(result.isSuccess());
        QVERIFY(!result.mediaSkipped());
        QCOMPARE(poster.steps(), QStringList({"INIT", "APPEND", "APPEND", "APPEND", "FINALIZE",
                                              "STATUS", "/2/tweets"}));
        const auto init = poster.x.requestsFor("INIT")[0];
        // INIT declares the full byte count, the percent-encoded media type taken from the
        // extension and the video category.
        QCOMPARE(init.body, QByteArray("command=INIT&total_bytes=12000000&media_type=video%2Fmp4"
                                       "&media_category=tweet_video"));
        const QByteArray bytes = patterned(12'000'000);
        const auto appends = poster.x.requestsFor("APPEND");
        // 12,000,000 bytes split into 5,242,880-byte segments: two full ones make 10,485,760,
        // leaving 1,514,240 for the third.
        const QList<qint64> sizes = {5'242'880, 5'242'880, 1'514'240};
        qint64 offset = 0;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(appends[i].fields.value("segment_index"), QString::number(i));
            QCOMPARE(appends[i].fields.value("media_id"), QString("9001"));
            QCOMPARE(appends[i].mediaSize, sizes[i]);
            // Each segment must be the matching slice of the file, so a shifted, shortened or
            // reordered segment fails here.
            QVERIFY(appends[i].media == bytes.mid(offset, sizes[i]));
            offset += sizes[i];
        }
        QCOMPARE(poster.x.requestsFor("FINALIZE")[0].body,
                 QByteArray("command=FINALIZE&media_id=9001"));
        QCOMPARE(poster.x.requestsFor("STATUS")[0].query.value("media_id"), QString("9001"));
        QCOMPARE(poster.tweet()["media"], nlohmann::json({{"media_ids", {"9001"}}}));
    }

    // The wait before the next STATUS comes from check_after_secs: 2 s when absent or not a
    // number, at least 1 s, so 0 gives 1000 ms, and at most 60 s, so 3600 gives 60000 ms.
    void processingIsAskedAgainAfterItsWait_data() {
        QTest::addColumn<QByteArray>("checkAfter");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("absent") << QByteArray() << 2000;
        QTest::newRow("not a number") << QByteArray(R"(,"check_after_secs":"soon")") << 2000;
        QTest::newRow("five") << QByteArray(R"(,"check_after_secs":5)") << 5000;
        QTest::newRow("zero") << QByteArray(R"(,"check_after_secs":0)") << 1000;
        QTest::newRow("an hour") << QByteArray(R"(,"check_after_secs":3600)") << 60000;
    }

    void processingIsAskedAgainAfterItsWait() {
        QFETCH(QByteArray, checkAfter);
        QFETCH(int, waitMs);
        Poster poster;
        // Only the first STATUS answer is queued as still in progress, so the second check
        // completes processing.
        poster.x.queue("STATUS",
                       FakeXApi::Answer{.status = 200,
                                        .body = R"({"processing_info":{"state":"in_progress")" +
                                                checkAfter + "}}"});
        const auto result = poster.start(poster.file("clip.mov", 1000));
        // One active timer means the service has had the first STATUS answer and is waiting on the
        // fake clock.
        QVERIFY(test::waitUntil([&] { return poster.clock.activeTimerCount() == 1; }));
        QCOMPARE(poster.x.requestsFor("STATUS").size(), 1);
        // Stopping 1 ms short of the wait, then allowing 50 ms of real time, would show an early
        // second STATUS; the last millisecond must then trigger it.
        poster.clock.advance(std::chrono::milliseconds(waitMs - 1));
        QTest::qWait(50);
        QCOMPARE(poster.x.requestsFor("STATUS").size(), 1);
        poster.clock.advance(1ms);
        QVERIFY(test::waitUntil([&] { return result.isReady(); }));
        QCOMPARE(poster.x.requestsFor("STATUS").size(), 2);
        QVERIFY(result.value().isSuccess());
        QVERIFY(!result.value().mediaSkipped());
        // A .mov file is sent with the QuickTime media type.
        QCOMPARE(poster.x.requestsFor("INIT")[0].fields.value("media_type"),
                 QString("video/quicktime"));
    }

    // A failed upload step costs only the media: the text is still posted and the post is still a
    // success. Each row lists how far the upload got before stopping.
    void failedUploadStepsPostWithoutMedia_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("steps");
        const FakeXApi::Answer limited{.status = 429, .body = R"({"title":"Too Many Requests"})"};
        QTest::newRow("INIT 429") << "INIT" << QStringList({"INIT", "/2/tweets"});
        QTest::newRow("FINALIZE 429")
            << "FINALIZE" << QStringList({"INIT", "APPEND", "FINALIZE", "/2/tweets"});
        QTest::newRow("STATUS 429")
            << "STATUS" << QStringList({"INIT", "APPEND", "FINALIZE", "STATUS", "/2/tweets"});
        QTest::newRow("image 401") << "image" << QStringList({"image", "/2/tweets"});
    }

    void failedUploadStepsPostWithoutMedia() {
        QFETCH(QString, step);
        QFETCH(QStringList, steps);
        Poster poster;
        // Queues one failing answer for the named step. The image row uses a .jpg and 401; the
        // other rows use a .webm, which the expected steps show taking the segmented flow.
        poster.x.queue(step, FakeXApi::Answer{.status = step == "image" ? 401 : 429, .body = "{}"});
        const ShareResult result =
            poster.post(poster.file(step == "image" ? "a.jpg" : "a.webm", 1000));
        QVERIFY(result.isSuccess());
        QVERIFY(result.mediaSkipped());
        QCOMPARE(poster.steps(), steps);
        QVERIFY(!poster.tweet().contains("media"));
    }

    void refusedSegmentStopsTheUpload() {
        Poster poster;
        // The first APPEND gets no queued answer of its own and succeeds, as the steps show; the
        // second is refused, so neither the third segment nor FINALIZE is sent.
        poster.x.queue("APPEND", std::nullopt);
        poster.x.queue("APPEND", FakeXApi::Answer{.status = 429, .body = "{}"});
        const ShareResult result = poster.post(poster.file("clip.mp4", 12'000'000));
        QVERIFY(result.isSuccess());
        QVERIFY(result.mediaSkipped());
        QCOMPARE(poster.steps(), QStringList({"INIT", "APPEND", "APPEND", "/2/tweets"}));
    }

    // The file shrinks from 12,000,000 to 11,000,000 bytes while the first segment is in flight.
    // The upload must then be dropped rather than finalised with mixed data.
    void fileChangingDuringTheUploadFailsIt() {
        Poster poster;
        const QString path = poster.file("clip.mp4", 12'000'000);
        poster.x.onRequest = [path](const FakeXApi::Request& request) {
            if (request.command == "APPEND" && request.fields.value("segment_index") == "0") {
                // Runs from the fake's request hook, so the resize happens after the first APPEND
                // has arrived at the fake.
                QFile(path).resize(11'000'000);
            }
        };
        const ShareResult result = poster.post(path);
        QVERIFY(result.isSuccess());
        QVERIFY(result.mediaSkipped());
        // A segment read before the change may still go; nothing is finalised.
        const QStringList steps = poster.steps();
        QVERIFY2(steps == QStringList({"INIT", "APPEND", "/2/tweets"}) ||
                     steps == QStringList({"INIT", "APPEND", "APPEND", "/2/tweets"}),
                 qPrintable(steps.join(',')));
    }

    // Each row names media the service must reject before any upload request, leaving only the
    // text post.
    void mediaThatCannotBeSentIsNeverRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("directory") << "directory";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("video over 512 MiB") << "huge";
    }

    void mediaThatCannotBeSentIsNeverRead() {
        QFETCH(QString, kind);
        Poster poster;
        QString path = poster.dir.filePath("media.mp4");
        if (kind == "directory") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "fifo") {
            // A FIFO with no writer would block any reader at open, so reading it would hang the
            // test.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == "huge") {
            QFile sparse(path);
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            // The resize makes a sparse file that is one byte over the video limit without writing
            // that much data.
            QVERIFY(sparse.resize(SocialSharingService::MAX_VIDEO_BYTES + 1));
        }
        const ShareResult result = poster.post(path);
        QVERIFY(result.isSuccess());
        QVERIFY(result.mediaSkipped());
        QCOMPARE(poster.steps(), QStringList({"/2/tweets"}));
    }

    // The error text is taken from X's answer: detail before title, then the first errors entry's
    // message, otherwise a generic text.
    void failedPostsCarryXsWords_data() {
        QTest::addColumn<FakeXApi::Answer>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("title") << FakeXApi::Answer{.status = 401,
                                                   .body = R"({"title":"Unauthorized"})"}
                               << "Unauthorized";
        QTest::newRow("detail first")
            << FakeXApi::Answer{.status = 403,
                                .body = R"({"title":"Forbidden","detail":"Duplicate content"})"}
            << "Duplicate content";
        QTest::newRow("errors list")
            << FakeXApi::Answer{.status = 400,
                                .body = R"({"errors":[{"message":"<b>Bad</b> text"}]})"}
            << "<b>Bad</b> text";
        QTest::newRow("empty object")
            << FakeXApi::Answer{.status = 500, .body = "{}"} << "Failed to post to Twitter";
        // A body that is not JSON yields the parser's own message with the byte position.
        QTest::newRow("not json") << FakeXApi::Answer{.status = 502, .body = "<html>oops</html>"}
                                  << "Failed to post: JSON parse error at byte 1";
        // A redirect is not followed and counts as a failed post with the generic text.
        QTest::newRow("redirect") << FakeXApi::Answer{.status = 302,
                                                      .body = "{}",
                                                      .headers = {{"Location", "https://x.test/"}}}
                                  << "Failed to post to Twitter";
        // 5000 nested arrays exceed the 256-level depth limit, so parsing is refused.
        QTest::newRow("deep nesting")
            << FakeXApi::Answer{.status = 400,
                                .body = QByteArray(5000, '[') + QByteArray(5000, ']')}
            << "Failed to post: JSON nested deeper than 256 levels";
    }

    void failedPostsCarryXsWords() {
        QFETCH(FakeXApi::Answer, answer);
        QFETCH(QString, error);
        Poster poster;
        poster.x.queue("/2/tweets", answer);
        const ShareResult result = poster.post(std::nullopt);
        QVERIFY(!result.isSuccess());
        QCOMPARE(result.error(), std::optional<QString>(error));
        QVERIFY(!result.postUrl());
    }

    // A created post with no id succeeds without an address. An id is percent-encoded into the
    // address, so slashes, dots and a question mark cannot change the path.
    void createdPostWithoutIdHasNoAddress() {
        Poster poster;
        poster.x.queue("/2/tweets", FakeXApi::Answer{.status = 201, .body = R"({"data":{}})"});
        const ShareResult result = poster.post(std::nullopt);
        QVERIFY(result.isSuccess());
        QVERIFY(!result.postUrl());
        poster.x.queue("/2/tweets",
                       FakeXApi::Answer{.status = 201, .body = R"({"data":{"id":"1/../x?y"}})"});
        QCOMPARE(poster.post(std::nullopt).postUrl(),
                 std::optional<QString>("https://x.test/i/web/status/1%2F..%2Fx%3Fy"));
    }

    // Without a secret nothing can be signed, so the service fails before sending any request,
    // even for a media file, and logs why.
    void missingSecretFailsWithoutAnyRequest() {
        Poster poster;
        platform::LogCapture log;
        const ShareResult result = test::awaitTask(SocialSharingService::postToTwitter(
            poster.x.config(), poster.accessToken, std::nullopt, poster.file("a.png", 10), "Hi"));
        QCOMPARE(result.error(),
                 std::optional<QString>("Failed to post: Missing access token secret"));
        QVERIFY(poster.x.requests().isEmpty());
        QVERIFY(log.contains("Twitter post error: Missing access token secret"));
    }

    // Matching is case-insensitive on the extension. MKV and AVI count as video but have no
    // specific media type, and unknown or missing extensions fall back to
    // application/octet-stream.
    void mediaKindsFollowTheExtension_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("type");
        QTest::newRow("jpg") << "/a/b.JPG" << false << "image/jpeg";
        QTest::newRow("jpeg") << "b.jpeg" << false << "image/jpeg";
        QTest::newRow("png") << "b.png" << false << "image/png";
        QTest::newRow("gif") << "b.gif" << false << "image/gif";
        QTest::newRow("webp") << "b.webp" << false << "image/webp";
        QTest::newRow("mp4") << "b.mp4" << true << "video/mp4";
        QTest::newRow("mov") << "b.mov" << true << "video/quicktime";
        QTest::newRow("MKV") << "clip.MKV" << true << "application/octet-stream";
        QTest::newRow("avi") << "b.avi" << true << "application/octet-stream";
        QTest::newRow("no dot") << "/tmp/noextension" << false << "application/octet-stream";
        QTest::newRow("other") << "b.tiff" << false << "application/octet-stream";
    }

    void mediaKindsFollowTheExtension() {
        QFETCH(QString, path);
        QFETCH(bool, video);
        QFETCH(QString, type);
        QCOMPARE(SocialSharingService::_isVideoFile(path), video);
        QCOMPARE(SocialSharingService::_getMimeType(path), type);
    }

    // A missing account, truncated JSON and a JSON array all parse to nothing. The truncated case
    // must log the failure without echoing the token value it held.
    void storedAccountsAreReadOrRefused() {
        platform::LogCapture log;
        QVERIFY(!SocialSharingService::parseAccountJson(std::nullopt));
        QVERIFY(!SocialSharingService::parseAccountJson(QString("{\"accessToken\":\"SECRETVALUE")));
        QVERIFY(log.contains("Failed to parse social account: "));
        QVERIFY(!log.contains("SECRETVALUE"));
        QVERIFY(!SocialSharingService::parseAccountJson(QString("[1,2]")));
        const auto account = SocialSharingService::parseAccountJson(QString(
            R"({"platform":"twitter","username":"@jane","displayName":"Jane","avatarUrl":null,)"
            R"("accessToken":"t","accessTokenSecret":"s","refreshToken":null,)"
            R"("expiresAt":"2020-01-01T00:00:00.000Z","connectedAt":"2019-01-01T00:00:00.000Z"})"));
        QVERIFY(account);
        QCOMPARE(account->displayName(), QString("Jane"));
        // An expiry time already in the past makes the account expired, and a missing account
        // counts as expired too.
        QVERIFY(SocialSharingService::isTokenExpired(account));
        QVERIFY(SocialSharingService::isTokenExpired(std::nullopt));
    }

    // Both failures put a credential-like marker into the answer body, so any logging of the raw
    // body would show "MARK".
    void postingLogsNoSecret() {
        Poster poster;
        platform::LogCapture log;
        poster.x.queue("/2/tweets", FakeXApi::Answer{.status = 500, .body = "not json"});
        poster.x.queue("INIT", FakeXApi::Answer{.status = 500, .body = "oauth_token=MARKTOKEN-x"});
        poster.post(poster.file("clip.mp4", 100));
        for (const QString& line : log.lines()) {
            // "MARK" covers the token, secret and verifier markers set in Poster, and the consumer
            // secret is checked separately.
            QVERIFY2(!line.contains("MARK") && !line.contains(FakeXApi::CONSUMER_SECRET),
                     qPrintable(line));
        }
    }
};

// The tests need an event loop for the network but no GUI.
QTEST_GUILESS_MAIN(TestSocialSharingService)
#include "test_social_sharing_service.moc"
