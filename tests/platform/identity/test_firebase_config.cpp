// Reading the native Firebase configuration and the errors of the service.
#include <QtTest>

#include "platform/identity/firebase_auth_exception.h"
#include "platform/identity/firebase_options.h"

using namespace quovex::platform::identity;

namespace {

// Wraps the entries in an XML plist header and a root dict. The entries are inserted as given, so
// rows can shape the dictionary freely.
QByteArray plist(const QByteArray& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           entries + "\n</dict>\n</plist>\n";
}

}  // namespace

class FirebaseConfigTest : public QObject {
    Q_OBJECT
  private slots:
    void theApiKeyAndProjectAreRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath("GoogleService-Info.plist");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The spaces around the key's string must be trimmed away. The nested dict's PROJECT_ID
        // must be ignored, because only top-level keys count. Other keys and non-string values are
        // skipped.
        file.write(plist(R"(
  <key>CLIENT_ID</key><string>ignored</string>
  <key>API_KEY</key>
  <string> AIzaTestKey </string>
  <key>NESTED</key><dict><key>PROJECT_ID</key><string>not this one</string></dict>
  <key>IS_ENABLED</key><true/>
  <key>PROJECT_ID</key><string>quovex-prod</string>)"));
        file.close();
        QCOMPARE(readFirebaseConfigFile(path), (FirebaseOptions{"AIzaTestKey", "quovex-prod"}));
        // initializeApp returns the same options that readFirebaseConfigFile gives, and it also
        // makes them the default app.
        QCOMPARE(FirebaseApp::initializeApp(path), (FirebaseOptions{"AIzaTestKey", "quovex-prod"}));
        QCOMPARE(FirebaseApp::defaultApp(), (FirebaseOptions{"AIzaTestKey", "quovex-prod"}));
    }

    void anUnusableFileIsAnInitialisationFailure_data() {
        QTest::addColumn<std::optional<QByteArray>>("contents");
        QTest::addColumn<QString>("reason");
        // A missing optional means no file is written at all. Each reason is a substring the error
        // text must contain.
        QTest::newRow("missing") << std::optional<QByteArray>() << "does not exist";
        QTest::newRow("empty") << std::optional<QByteArray>("") << "is not an XML property list";
        // The binary form of a property list is refused just like any other text that is not an
        // XML plist.
        QTest::newRow("binary plist")
            << std::optional<QByteArray>(QByteArray("bplist00\xd1\x01\x02", 11))
            << "is not an XML property list";
        QTest::newRow("JSON instead")
            << std::optional<QByteArray>(R"({"API_KEY": "k", "PROJECT_ID": "p"})")
            << "is not an XML property list";
        // A dict without the plist root element does not count as a property list.
        QTest::newRow("other root")
            << std::optional<QByteArray>("<dict><key>API_KEY</key><string>k</string></dict>")
            << "is not an XML property list";
        QTest::newRow("no API key")
            << std::optional(plist("<key>PROJECT_ID</key><string>p</string>")) << "has no API_KEY";
        // A PROJECT_ID made only of whitespace counts as missing, in line with the trimming that
        // is applied to values.
        QTest::newRow("blank project")
            << std::optional(plist("<key>API_KEY</key><string>k</string>"
                                   "<key>PROJECT_ID</key><string>  </string>"))
            << "has no PROJECT_ID";
    }

    void anUnusableFileIsAnInitialisationFailure() {
        QFETCH(std::optional<QByteArray>, contents);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("GoogleService-Info.plist");
        if (contents) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(*contents);
        }
        try {
            FirebaseApp::initializeApp(path);
            // Reached only when initializeApp accepts the file, which fails the row.
            QFAIL("the configuration was accepted");
        } catch (const FirebaseInitializationError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(reason), error.what());
            // The message also names the path, so the user can tell which file was refused.
            QVERIFY(QString::fromUtf8(error.what()).contains(path));
        }
        // The earlier slot left a default app set, so this check shows that a failed
        // initialisation clears it.
        QVERIFY(!FirebaseApp::defaultApp());
    }

    void serviceCodesBecomeTheSdkErrors_data() {
        QTest::addColumn<QString>("serviceMessage");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("serviceCode");
        QTest::addColumn<QString>("text");
        QTest::newRow("login credentials")
            << "INVALID_LOGIN_CREDENTIALS"
            << "invalid-credential"
            << "INVALID_LOGIN_CREDENTIALS"
            << "[firebase_auth/invalid-credential] The supplied auth credential is incorrect, "
               "malformed or has expired.";
        // The text after " : " is dropped, and the code comes from the part before it. An unknown
        // code is kept as both serviceCode and text. An empty message gives the generic text.
        QTest::newRow("with details")
            << "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled."
            << "too-many-requests"
            << "TOO_MANY_ATTEMPTS_TRY_LATER"
            << "[firebase_auth/too-many-requests] We have blocked all requests from this device "
               "due to unusual activity. Try again later.";
        // This answer is a sentence with no code, and it is still mapped to API_KEY_INVALID.
        QTest::newRow("bad API key")
            << "API key not valid. Please pass a valid API key."
            << "invalid-api-key"
            << "API_KEY_INVALID"
            << "[firebase_auth/invalid-api-key] An invalid API Key was supplied in the request.";
        QTest::newRow("unknown code") << "SOMETHING_NEW"
                                      << "unknown"
                                      << "SOMETHING_NEW"
                                      << "[firebase_auth/unknown] SOMETHING_NEW";
        QTest::newRow("no answer") << ""
                                   << "unknown"
                                   << ""
                                   << "[firebase_auth/unknown] An unknown error occurred.";
    }

    void serviceCodesBecomeTheSdkErrors() {
        QFETCH(QString, serviceMessage);
        QFETCH(QString, code);
        QFETCH(QString, serviceCode);
        QFETCH(QString, text);
        // The raw text the service sent is turned into an exception that carries both the SDK code
        // and the service's code.
        const FirebaseAuthException error = FirebaseAuthException::fromServiceError(serviceMessage);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.serviceCode(), serviceCode);
        QCOMPARE(QString::fromUtf8(error.what()), text);
    }
};

QTEST_GUILESS_MAIN(FirebaseConfigTest)
#include "test_firebase_config.moc"
