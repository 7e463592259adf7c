/*
 * Tests reading of a JSON file that holds consumer credentials, the API, upload and web base URLs,
 * and a callback port. Each case writes its text through write() into one file in a temporary
 * directory, then passes the path to readXApiConfigFile, which returns the config or throws, or to
 * loadXApiConfig, which returns an optional config plus a problem text. The cases check that
 * surrounding spaces are trimmed from keys and that default hosts and port apply. They also check
 * that given hosts are joined with endpoint paths, that malformed files are refused without
 * echoing the secret in the problem or the log, that plain http to a remote host is refused, and
 * that a missing file is reported.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "app/services/x_api_config.h"
#include "platform/log/debug_log.h"
#include "platform/net/http_rules.h"

using namespace quovex;
using namespace quovex::app;

class TestXApiConfig : public QObject {
    Q_OBJECT

    QString write(const QByteArray& text) {
        // Every call rewrites the same file name, and Truncate drops any longer earlier text, so
        // each case reads only its own bytes.
        const QString path = dir_.filePath("x-api.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        return path;
    }

    QTemporaryDir dir_;

  private slots:
    void readsKeysAndKeepsDefaultHosts() {
        const XApiConfig config = readXApiConfigFile(
            write("{\"consumerKey\":\" key \",\"consumerSecret\":\"SECRETVALUE\"}"));
        QCOMPARE(config.consumerKey, QString("key"));
        QCOMPARE(config.consumerSecret, QString("SECRETVALUE"));
        QCOMPARE(config.apiBaseUrl, QUrl("https://api.twitter.com"));
        QCOMPARE(config.uploadBaseUrl, QUrl("https://upload.twitter.com"));
        QCOMPARE(config.webBaseUrl, QUrl("https://x.com"));
        QCOMPARE(config.callbackPort, quint16(8642));
    }

    void readsHostsAndPort() {
        // Kept out of raw strings: moc reads "//" in them as a comment.
        const QByteArray text =
            "{\"consumerKey\":\"k\",\"consumerSecret\":\"s\","
            "\"apiBaseUrl\":\"http://127.0.0.1:9000/x/\",\"uploadBaseUrl\":\"https://up.example\","
            "\"webBaseUrl\":\"https://web.example\",\"callbackPort\":9100}";
        const XApiConfig config = readXApiConfigFile(write(text));
        // The base path "/x/" and the path "/2/tweets" join to "/x/2/tweets", with one slash
        // between: the base path is kept, not replaced.
        QCOMPARE(XApiConfig::endpoint(config.apiBaseUrl, "/2/tweets"),
                 QUrl("http://127.0.0.1:9000/x/2/tweets"));
        QCOMPARE(config.callbackPort, quint16(9100));
    }

    void unusableFilesAreRefusedWithoutQuotingThem_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not json") << QByteArray(
            "{\"consumerKey\":\"k\",\"consumerSecret\":\"SECRETVALUE");
        QTest::newRow("no secret") << QByteArray("{\"consumerKey\":\"k\"}");
        QTest::newRow("blank secret")
            << QByteArray("{\"consumerKey\":\"k\",\"consumerSecret\":\"  \"}");
        QTest::newRow("wrong type")
            << QByteArray("{\"consumerKey\":1,\"consumerSecret\":\"SECRETVALUE\"}");
        QTest::newRow("array") << QByteArray("[\"SECRETVALUE\"]");
        // 70000 is beyond 65535, the largest value a quint16 port can hold.
        QTest::newRow("bad port") << QByteArray(
            "{\"consumerKey\":\"k\",\"consumerSecret\":\"SECRETVALUE\",\"callbackPort\":70000}");
        // 5000 opening brackets and not one closing bracket.
        QTest::newRow("deep") << QByteArray(5000, '[');
        QTest::newRow("bad utf-8")
            << QByteArray("{\"consumerKey\":\"\xff\",\"consumerSecret\":\"SECRETVALUE\"}");
    }

    void unusableFilesAreRefusedWithoutQuotingThem() {
        QFETCH(QByteArray, text);
        platform::LogCapture log;
        const XApiConfigSource source = loadXApiConfig(write(text));
        QVERIFY(!source.config);
        QVERIFY(!source.problem.isEmpty());
        QVERIFY(!source.problem.contains("SECRETVALUE"));
        // The capture starts before loading, so the refusal line must appear in it, while neither
        // the problem nor any logged line may contain the secret text.
        QVERIFY(log.contains("X sharing unavailable: "));
        QVERIFY(!log.contains("SECRETVALUE"));
    }

    void plainHttpBeyondThisMachineIsRefused() {
        const QString path = write(
            "{\"consumerKey\":\"k\",\"consumerSecret\":\"s\","
            "\"apiBaseUrl\":\"http://api.example.com\"}");
        // Loopback over http is accepted in readsHostsAndPort; here the host is remote, so the
        // same scheme makes reading throw.
        QVERIFY_THROWS_EXCEPTION(platform::InsecureTransportError, readXApiConfigFile(path));
    }

    void missingFileIsReported() {
        const XApiConfigSource source = loadXApiConfig(dir_.filePath("absent.json"));
        QVERIFY(!source.config);
        QVERIFY(source.problem.contains("does not exist"));
    }
};

QTEST_GUILESS_MAIN(TestXApiConfig)
#include "test_x_api_config.moc"
