#include <QtTest>

#include <thread>
#include <vector>

#include "platform/log/debug_log.h"

using quovex::platform::debugLog;
using quovex::platform::LogCapture;

class DebugLogTest : public QObject {
    Q_OBJECT
  private slots:
    void capturedLinesKeepTheirOrderAndText() {
        LogCapture capture;
        debugLog(QStringLiteral("[Auth] first"));
        debugLog(std::string_view("second line"));
        QCOMPARE(capture.lines(), QStringList({"[Auth] first", "second line"}));
        QVERIFY(capture.contains("first"));
        QVERIFY(!capture.contains("third"));
    }

    void innermostCaptureReceivesLinesAndOuterResumes() {
        LogCapture outer;
        {
            LogCapture inner;
            debugLog(QStringLiteral("inner"));
            QCOMPARE(inner.lines(), QStringList({"inner"}));
        }
        debugLog(QStringLiteral("outer"));
        QCOMPARE(outer.lines(), QStringList({"outer"}));
    }

    void credentialsInALineAreRedacted_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        const QString jwt = "eyJhbGciOiJub25lIn0.eyJleHAiOjE3MDB9.c2lnbmF0dXJl";
        QTest::newRow("echoed header")
            << "Discovery failed: HTTP 401: {\"got\":\"Bearer opaque-Token_1.2/3+=\"}"
            << "Discovery failed: HTTP 401: {\"got\":\"Bearer [redacted]\"}";
        QTest::newRow("lower-case scheme") << "authorization: bearer abc"
                                           << "authorization: bearer [redacted]";
        QTest::newRow("bare JWT") << "║ Error: token " + jwt + " refused"
                                  << "║ Error: token [redacted] refused";
        QTest::newRow("unsigned JWT") << "t=eyJhbGciOiJub25lIn0.eyJ1aWQiOiJ4In0."
                                      << "t=[redacted]";
        QTest::newRow("oauth form answer")
            << "Request token failed: 401 - oauth_token=abc-1&oauth_token_secret=s3cr3t&x=1"
            << "Request token failed: 401 - "
               "oauth_token=[redacted]&oauth_token_secret=[redacted]&x=1";
        QTest::newRow("oauth json answer")
            << R"(Access token failed: 500 - {"oauth_verifier":"v-9","oauth_token" : "t"})"
            << R"(Access token failed: 500 - {"oauth_verifier":"[redacted]","oauth_token" : "[redacted]"})";
        QTest::newRow("oauth header") << "sent Authorization: OAuth oauth_consumer_key=\"k\", "
                                         "oauth_token=\"t\", oauth_signature=\"s%3D\""
                                      << "sent Authorization: OAuth [redacted]";
        QTest::newRow("oauth words only") << "OAuth token mismatch; Failed to get OAuth verifier"
                                          << "OAuth token mismatch; Failed to get OAuth verifier";
        QTest::newRow("nothing to hide") << "Error loading playlists: eyJ is not JSON"
                                         << "Error loading playlists: eyJ is not JSON";
    }
    void credentialsInALineAreRedacted() {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        LogCapture capture;
        debugLog(line);
        QCOMPARE(capture.lines(), QStringList{logged});
    }

    void linesFromOtherThreadsAreNotLost() {
        LogCapture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([] {
                for (int i = 0; i < 250; ++i) {
                    debugLog(QStringLiteral("x"));
                }
            });
        }
        for (auto& th : threads) {
            th.join();
        }
        QCOMPARE(capture.lines().size(), 1000);
    }
};

QTEST_GUILESS_MAIN(DebugLogTest)
#include "test_debug_log.moc"
