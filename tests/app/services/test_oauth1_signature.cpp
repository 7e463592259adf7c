/*
 * Checks OAuth 1.0 HMAC-SHA1 signing from its parts up. oauth1Signature is compared with fixed
 * vectors, and oauth1BaseString and percentEncode are tested on their own. OAuth1Signer puts
 * together the oauth_* pairs from a request, signs them and returns them with the signature last,
 * and oauth1Header renders that list. Signers get lambdas for nonce and timestamp, so their output
 * can be predicted. Only the nonce test uses the real generateNonce.
 */
#include <QtTest>

#include <QSet>

#include "app/services/oauth1_signature.h"

using namespace quovex::app;

// Lets OAuthParameters serve as a QTest data column.
Q_DECLARE_METATYPE(OAuthParameters)

namespace {

// Consumer key and secret shared by the three vector rows built with rfcOAuth.
const QString RFC_KEY = QStringLiteral("dpf43f3p2l4k3l03");
const QString RFC_SECRET = QStringLiteral("kd24iq12o263ja94");

// The oauth pairs common to those rows, without version or signature. Each row appends its own
// pairs.
OAuthParameters rfcOAuth(const QString& nonce, const QString& timestamp) {
    return {{"oauth_consumer_key", RFC_KEY},
            {"oauth_signature_method", "HMAC-SHA1"},
            {"oauth_timestamp", timestamp},
            {"oauth_nonce", nonce}};
}

// Names in the order they stand, duplicates kept, so tests can check the order of pairs.
QStringList names(const OAuthParameters& parameters) {
    QStringList list;
    for (const auto& [name, value] : parameters) {
        list.append(name);
    }
    return list;
}

}  // namespace

class TestOAuth1Signature : public QObject {
    Q_OBJECT

  private slots:
    void signaturesMatchPublishedVectors_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<OAuthParameters>("parameters");
        QTest::addColumn<QString>("consumerSecret");
        QTest::addColumn<QString>("tokenSecret");
        QTest::addColumn<QString>("signature");

        // The callback pair is signed, and the empty token secret still leaves the key as the
        // consumer secret followed by '&'.
        QTest::newRow("RFC 5849 initiate")
            << QByteArray("POST") << "https://photos.example.net/initiate"
            << (rfcOAuth("wIjqoS", "137131200") +
                OAuthParameters{{"oauth_callback", "http://printer.example.com/ready"}})
            << RFC_SECRET << QString() << "74EABKzVLzIDz9APE7TTc/HGvfX=";
        QTest::newRow("RFC 5849 token") << QByteArray("POST") << "https://photos.example.net/token"
                                        << (rfcOAuth("walatlh", "137131201") +
                                            OAuthParameters{{"oauth_token", "hh8y41x9cueuliin"},
                                                            {"oauth_verifier", "hfdp7dh39dks9884"}})
                                        << RFC_SECRET << "hdro6908p8h5va26"
                                        << "gKgrFCywp7rO0OXSjdot/IHF7IU=";
        // Non-oauth pairs (file, size) take part in the signature along with the oauth ones.
        QTest::newRow("RFC 5849 resource")
            << QByteArray("GET") << "http://photos.example.net/photos"
            << (rfcOAuth("chapoH", "137131202") +
                OAuthParameters{{"file", "vacation.jpg"},
                                {"size", "original"},
                                {"oauth_token", "nnpp935s01sl7vtp"}})
            << RFC_SECRET << "pfsferu6ol9j7j98"
            << "MdpQcU8iPSUjWoN/UDMsK2sui9I=";
        // Eight pairs, including oauth_version and a status text with spaces, '+' and '!', which
        // all have to be encoded.
        QTest::newRow("X creating a signature")
            << QByteArray("POST") << "https://api.twitter.com/1.1/statuses/update.json"
            << OAuthParameters{{"include_entities", "true"},
                               {"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
                               {"oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog"},
                               {"oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"},
                               {"oauth_signature_method", "HMAC-SHA1"},
                               {"oauth_timestamp", "1318622958"},
                               {"oauth_token",
                                "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb"},
                               {"oauth_version", "1.0"}}
            << "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw"
            << "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"
            << "hCtSmYh+iHYCEqBWrE7C7hYmtUk=";
    }

    void signaturesMatchPublishedVectors() {
        QFETCH(QByteArray, method);
        QFETCH(QString, url);
        QFETCH(OAuthParameters, parameters);
        QFETCH(QString, consumerSecret);
        QFETCH(QString, tokenSecret);
        QFETCH(QString, signature);
        QCOMPARE(oauth1Signature(method, QUrl(url), parameters, consumerSecret, tokenSecret),
                 signature);
        // The order the pairs come in never matters.
        OAuthParameters reversed(parameters.crbegin(), parameters.crend());
        QCOMPARE(oauth1Signature(method, QUrl(url), reversed, consumerSecret, tokenSecret),
                 signature);
    }

    void queryAndDefaultPortStayOutOfTheBaseUri() {
        const OAuthParameters parameters =
            rfcOAuth("chapoH", "137131202") + OAuthParameters{{"file", "vacation.jpg"},
                                                              {"size", "original"},
                                                              {"oauth_token", "nnpp935s01sl7vtp"}};
        // The expected value is the "resource" row's signature. The method is uppercased, the host
        // lowercased and the default port 80 dropped. The query is left out of the base URI; since
        // file=vacation.jpg is already in the pairs, keeping the query would list it twice.
        QCOMPARE(
            oauth1Signature("get", QUrl("http://Photos.Example.net:80/photos?file=vacation.jpg"),
                            parameters, RFC_SECRET, "pfsferu6ol9j7j98"),
            QString("MdpQcU8iPSUjWoN/UDMsK2sui9I="));
    }

    void percentEncodingFollowsRfc3986_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        // Space becomes %20, not '+'. !*'() are encoded, while '~' stays as it is.
        QTest::newRow("reserved") << "a b!*'()~"
                                  << "a%20b%21%2A%27%28%29~";
        // Encoding works on UTF-8 bytes: é is the two bytes C3 A9.
        QTest::newRow("utf-8") << QString::fromUtf8("é") << "%C3%A9";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("unreserved") << "AZaz09-._~"
                                    << "AZaz09-._~";
        // Each of + / = & is encoded, so values cannot break the pair syntax.
        QTest::newRow("plus and slash") << "+/=&"
                                        << "%2B%2F%3D%26";
    }

    void percentEncodingFollowsRfc3986() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(percentEncode(text), encoded);
    }

    void valuesAreEncodedTwiceInTheBaseString() {
        // The value x=y&z is encoded once as x%3Dy%26z inside the pair "q=x%3Dy%26z". Encoding
        // that pair string again gives q%3Dx%253Dy%2526z.
        const QByteArray base =
            oauth1BaseString("POST", QUrl("https://example.com/a"), {{"q", "x=y&z"}});
        QCOMPARE(base, QByteArray("POST&https%3A%2F%2Fexample.com%2Fa&q%3Dx%253Dy%2526z"));
    }

    void pairsSortByEncodedNameThenValue() {
        // Pairs sort by encoded name, and by value when names are equal. "a" with y comes before
        // "a" with z, and both come before "a%20b" because "a" is a prefix of it. "a%20b" comes
        // before "b". The %20 becomes %2520 in the second encoding.
        const QByteArray base =
            oauth1BaseString("GET", QUrl("https://example.com/"),
                             {{"b", "2"}, {"a", "z"}, {"a", "y"}, {"a b", "1"}});
        QCOMPARE(base, QByteArray(
                           "GET&https%3A%2F%2Fexample.com%2F&a%3Dy%26a%3Dz%26a%2520b%3D1%26b%3D2"));
    }

    void headerListsParametersInTheirOrder() {
        // A fixed nonce and timestamp make the signed pairs reproducible.
        const OAuth1Signer signer(
            "key", "secret", [] { return QStringLiteral("n0nce"); },
            [] { return qint64(1700000000); });
        const OAuthParameters requestToken =
            signer.sign({.method = "POST",
                         .url = QUrl("https://x.test/oauth/request_token"),
                         .callback = QStringLiteral("http://localhost:8642/callback")});
        // oauth_callback appears only when a callback is given. The pairs are in name order, with
        // oauth_signature appended last.
        QCOMPARE(names(requestToken),
                 QStringList({"oauth_callback", "oauth_consumer_key", "oauth_nonce",
                              "oauth_signature_method", "oauth_timestamp", "oauth_version",
                              "oauth_signature"}));
        const OAuthParameters accessToken =
            signer.sign({.method = "POST",
                         .url = QUrl("https://x.test/oauth/access_token"),
                         .token = QStringLiteral("rt"),
                         .verifier = QStringLiteral("v"),
                         .tokenSecret = QStringLiteral("rts")});
        QCOMPARE(names(accessToken),
                 QStringList({"oauth_consumer_key", "oauth_nonce", "oauth_signature_method",
                              "oauth_timestamp", "oauth_token", "oauth_verifier", "oauth_version",
                              "oauth_signature"}));
        // Recomputing over every pair but the last, with consumer secret "secret" and token secret
        // "rts", shows that the signature covers exactly the listed pairs.
        QCOMPARE(accessToken.constLast().second,
                 oauth1Signature("POST", QUrl("https://x.test/oauth/access_token"),
                                 accessToken.first(accessToken.size() - 1), "secret", "rts"));
        QVERIFY(
            oauth1Header(requestToken)
                .startsWith("OAuth oauth_callback=\"http%3A%2F%2Flocalhost%3A8642%2Fcallback\", "));
        // The base64 signature may hold '+', '/' or '=', so it has to be percent-encoded inside
        // the quotes.
        QVERIFY(oauth1Header(requestToken)
                    .endsWith("oauth_signature=\"" +
                              QUrl::toPercentEncoding(requestToken.constLast().second) + '"'));
    }

    void signedExtrasEnterTheSignatureButNotTheHeader() {
        const OAuth1Signer signer(
            "key", "secret", [] { return QStringLiteral("n"); }, [] { return qint64(1); });
        // Extra pairs that are signed but sent elsewhere than the header.
        const OAuthParameters extras = {{"command", "INIT"}, {"total_bytes", "10"}};
        const OAuth1Signer::Request request{
            .method = "POST",
            .url = QUrl("https://upload.x.test/1.1/media/upload.json"),
            .token = QStringLiteral("t"),
            .tokenSecret = QStringLiteral("ts"),
            .signedExtras = extras};
        const OAuthParameters signedSet = signer.sign(request);
        // Extras stay out of the returned pairs.
        QVERIFY(!names(signedSet).contains("command"));
        const OAuthParameters oauth = signedSet.first(signedSet.size() - 1);
        QCOMPARE(signedSet.constLast().second,
                 oauth1Signature("POST", request.url, oauth + extras, "secret", "ts"));
        // Signing without the extras gives a different value, which proves the extras were part of
        // the signature.
        QVERIFY(signedSet.constLast().second !=
                oauth1Signature("POST", request.url, oauth, "secret", "ts"));
    }

    void noncesAreFreshAndAlphanumeric() {
        QSet<QString> seen;
        // 200 nonces, each 16 to 22 ASCII letters or digits, and no two alike.
        for (int i = 0; i < 200; ++i) {
            const QString nonce = generateNonce();
            QVERIFY(nonce.size() <= 22 && nonce.size() >= 16);
            for (const QChar c : nonce) {
                QVERIFY2(c.isLetterOrNumber() && c.unicode() < 128, qPrintable(nonce));
            }
            seen.insert(nonce);
        }
        QCOMPARE(seen.size(), 200);
        // Two requests in the same second still differ.
        const OAuth1Signer signer("key", "secret", generateNonce, [] { return qint64(5); });
        const OAuth1Signer::Request request{.method = "GET", .url = QUrl("https://x.test/a")};
        QVERIFY(signer.authorization(request) != signer.authorization(request));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestOAuth1Signature)
#include "test_oauth1_signature.moc"
