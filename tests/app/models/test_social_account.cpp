/*
 * Tests SocialAccount's JSON form, its decoding rules and its expiry check. Two builders give the
 * extremes: full sets every field, and bare sets only the required ones, leaving the four optional
 * ones empty. Encoding is checked key by key, and round trips pass through dumped text. Decoding
 * failures come from changing one member of an encoded account with withMember and expecting
 * JsonFormatError. The expiry tests call isExpired with instants around a fixed expiry, and with
 * the real clock.
 */
#include <QtTest>

#include "app/models/social_account.h"
#include "tests/app/models/json_member_edit.h"

using namespace quovex::app;
using quovex::app::json::Json;
using quovex::test::withMember;

namespace {

// The display name is built from UTF-8 so the round trip must keep a non-ASCII character. The
// expiry is UTC with no fraction and the connect time is local with milliseconds, so both
// timestamp forms get written.
SocialAccount full() {
    return SocialAccount(SocialAccount::Fields{
        .platform = "twitter",
        .username = "quovex_fan",
        .displayName = QString::fromUtf8("Quovex Fan ✓"),
        .avatarUrl = "https://pbs.example/avatar.png",
        .accessToken = "access-123",
        .accessTokenSecret = "secret-456",
        .refreshToken = "refresh-789",
        .expiresAt = DateTime::utc(2030, 1, 2, 3, 4, 5),
        .connectedAt = DateTime::local(2024, 5, 1, 13, 45, 7, 250),
    });
}

// Leaves avatarUrl, accessTokenSecret, refreshToken and expiresAt unset, so the tests can check
// that absence encodes as null and decodes back as absence.
SocialAccount bare() {
    return SocialAccount(SocialAccount::Fields{
        .platform = "twitter",
        .username = "quovex_fan",
        .displayName = "Quovex Fan",
        .accessToken = "access-123",
        .connectedAt = DateTime::utc(2024, 5, 1),
    });
}

}  // namespace

class SocialAccountTest : public QObject {
    Q_OBJECT
  private slots:
    void jsonWritesNineKeysInOrderWithNullsAndIsoTimes() {
        const Json object = full().toJson();
        QStringList keys;
        for (const auto& [key, value] : object.items()) {
            keys.append(QString::fromStdString(key));
        }
        QCOMPARE(keys,
                 QStringList({"platform", "username", "displayName", "avatarUrl", "accessToken",
                              "accessTokenSecret", "refreshToken", "expiresAt", "connectedAt"}));
        // The UTC expiry has no sub-second part but is still written with .000, while the local
        // connect time has no zone suffix.
        QCOMPARE(object.at("expiresAt").get<std::string>(), "2030-01-02T03:04:05.000Z");
        QCOMPARE(object.at("connectedAt").get<std::string>(), "2024-05-01T13:45:07.250");

        const Json empty = bare().toJson();
        // All nine keys remain when the optionals are unset; each of the four is written as null,
        // not left out.
        QCOMPARE(empty.size(), std::size_t(9));
        for (const char* key : {"avatarUrl", "accessTokenSecret", "refreshToken", "expiresAt"}) {
            QVERIFY2(empty.at(key).is_null(), key);
        }
    }

    void jsonRoundTrips_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("every field") << 0;
        QTest::newRow("only the required fields") << 1;
    }
    void jsonRoundTrips() {
        QFETCH(int, which);
        const SocialAccount account = which == 0 ? full() : bare();
        const Json text = Json::parse(account.toJson().dump());
        // Compares whole accounts with operator==, so every field, tokens and timestamps included,
        // must come back equal after the text form.
        QCOMPARE(SocialAccount::fromJson(text), account);
    }

    // For each optional key, one row removes it and one sets it to null. Both must decode as an
    // empty optional while the required access token is still read.
    void missingOrNullOptionalsDecodeAsAbsent_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        for (const char* key : {"avatarUrl", "accessTokenSecret", "refreshToken", "expiresAt"}) {
            QTest::addRow("%s missing", key) << key << "";
            QTest::addRow("%s null", key) << key << "null";
        }
    }
    void missingOrNullOptionalsDecodeAsAbsent() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const SocialAccount account =
            SocialAccount::fromJson(withMember(full().toJson(), key, value));
        // Only the clause for this row's key can be true, so absent holds exactly when that key's
        // accessor is empty.
        const bool absent = (key == "avatarUrl" && !account.avatarUrl()) ||
                            (key == "accessTokenSecret" && !account.accessTokenSecret()) ||
                            (key == "refreshToken" && !account.refreshToken()) ||
                            (key == "expiresAt" && !account.expiresAt());
        QVERIFY(absent);
        QCOMPARE(account.accessToken(), QString("access-123"));
    }

    // Required keys fail when missing, null or of the wrong type. Optional keys accept absence and
    // null but still fail on a wrong type. The two time keys also fail on text that does not parse
    // as a time.
    void wrongOrMissingValuesFailTheDecoding_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        for (const char* key :
             {"platform", "username", "displayName", "accessToken", "connectedAt"}) {
            QTest::addRow("%s missing", key) << key << "";
            QTest::addRow("%s null", key) << key << "null";
            QTest::addRow("%s a number", key) << key << "42";
        }
        for (const char* key : {"avatarUrl", "accessTokenSecret", "refreshToken", "expiresAt"}) {
            QTest::addRow("%s a number", key) << key << "7";
            QTest::addRow("%s a list", key) << key << "[\"x\"]";
        }
        QTest::newRow("connectedAt not a time") << "connectedAt"
                                                << "\"yesterday\"";
        QTest::newRow("expiresAt not a time") << "expiresAt"
                                              << "\"soon\"";
    }
    void wrongOrMissingValuesFailTheDecoding() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError,
                                 SocialAccount::fromJson(withMember(full().toJson(), key, value)));
    }

    void notAnObjectFailsTheDecoding() {
        // The top level must be an object. An array or a bare string fails rather than reading as
        // an account with no fields.
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, SocialAccount::fromJson(Json::array()));
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, SocialAccount::fromJson(Json("text")));
    }

    // Offsets are seconds from the expiry instant. At exactly the expiry the account is not yet
    // expired; one second later it is. An account without expiresAt stays unexpired even a billion
    // seconds on.
    void expiresOnlyAfterItsExpiry_data() {
        QTest::addColumn<bool>("hasExpiry");
        QTest::addColumn<qint64>("nowOffsetSeconds");
        QTest::addColumn<bool>("expired");
        QTest::newRow("no expiry, far future") << false << qint64(1'000'000'000) << false;
        QTest::newRow("a second before") << true << qint64(-1) << false;
        QTest::newRow("at the expiry") << true << qint64(0) << false;
        QTest::newRow("a second after") << true << qint64(1) << true;
    }
    void expiresOnlyAfterItsExpiry() {
        QFETCH(bool, hasExpiry);
        QFETCH(qint64, nowOffsetSeconds);
        QFETCH(bool, expired);
        const DateTime expiry = DateTime::utc(2030, 1, 2);
        SocialAccount::Fields f{.platform = "twitter",
                                .username = "u",
                                .displayName = "U",
                                .accessToken = "t",
                                .connectedAt = DateTime::utc(2024, 1, 1)};
        if (hasExpiry) {
            f.expiresAt = expiry;
        }
        const SocialAccount account(f);
        // The offset is turned into microseconds for addMicroseconds: -1 s becomes -1,000,000 µs
        // before the instant.
        QCOMPARE(account.isExpired(expiry.addMicroseconds(nowOffsetSeconds * 1'000'000)), expired);
    }

    void expiryAgainstTheClock() {
        const Json noExpiry = withMember(full().toJson(), "expiresAt", "");
        // Calling isExpired with no argument checks against the current time. Here that is done
        // with no expiry, with a long-past expiry, and with full's expiry, which is still in the
        // future.
        QVERIFY(!SocialAccount::fromJson(noExpiry).isExpired());
        const Json past = withMember(full().toJson(), "expiresAt", "\"2001-01-01T00:00:00Z\"");
        QVERIFY(SocialAccount::fromJson(past).isExpired());
        QVERIFY(!full().isExpired());
    }
};

// QTEST_GUILESS_MAIN is enough, because no widget is built; the moc include is needed for the
// Q_OBJECT class in this .cpp.
QTEST_GUILESS_MAIN(SocialAccountTest)
#include "test_social_account.moc"
