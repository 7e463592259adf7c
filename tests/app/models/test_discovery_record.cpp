// The discovery record's JSON form: key order, optional keys, times, and
// what makes decoding fail.
#include <QtTest>

#include "app/models/discovery_record.h"
#include "tests/support/discovery_fixtures.h"

using namespace quovex::app;
using Json = nlohmann::ordered_json;

namespace {

using quovex::test::FULL_DISCOVERY_RECORD;
using quovex::test::minimalDiscoveryRecord;

}  // namespace

// Inputs come from the shared fixtures: the full record text and a builder for a minimal record.
// The `_WRITTEN` strings are the exact compact dumps that encoding must produce.
class DiscoveryRecordTest : public QObject {
    Q_OBJECT
  private slots:
    // Decodes the full fixture, checks fields at several depths, compares the re-encoded text with
    // the expected dump, and then checks that decoding the encoding gives back an equal record.
    void aFullRecordIsWrittenBackInTheControlPlanesOrder() {
        const DiscoveryRecord record =
            DiscoveryRecord::fromJson(Json::parse(FULL_DISCOVERY_RECORD));
        QCOMPARE(record.tenantId(), QStringLiteral("tenant-1"));
        QCOMPARE(record.tenantName(), QStringLiteral("My Studio"));
        QCOMPARE(record.roles(), QStringList({"viewer", "editor"}));
        QCOMPARE(record.region().grpcAuthority(), QStringLiteral("grpc.eu.example.com:8443"));
        QCOMPARE(record.cacheControl().refreshAfterSeconds(), 1800);
        // ordered_json keeps keys in insertion order and `dump()` with no indent is compact, so
        // this string comparison checks key order as well as values.
        QCOMPARE(QString::fromStdString(record.toJson().dump()),
                 QString::fromLatin1(quovex::test::FULL_DISCOVERY_RECORD_WRITTEN));
        QVERIFY(DiscoveryRecord::fromJson(record.toJson()) == record);
    }

    void absentOptionalKeysStayAbsent() {
        Json input = minimalDiscoveryRecord();
        // A JSON null for tenant_name decodes the same as a missing key, leaving tenantName()
        // empty.
        input["tenant_name"] = nullptr;
        const DiscoveryRecord record = DiscoveryRecord::fromJson(input);
        QVERIFY(!record.tenantName());
        QVERIFY(record.roles().isEmpty());
        QVERIFY(!record.region().grpcAuthority());
        QVERIFY(!record.guardrails());
        QCOMPARE(QString::fromStdString(record.toJson().dump()),
                 QString::fromLatin1(quovex::test::MINIMAL_DISCOVERY_RECORD_WRITTEN));
    }

    void aTimeWithoutZoneIsWrittenBackAsLocalTime() {
        Json input = minimalDiscoveryRecord();
        // With no zone suffix the time is taken as local time, not UTC. It is written back with
        // milliseconds added and still no zone.
        input["cache_control"]["issued_at"] = "2024-05-01T10:00:00";
        const DiscoveryRecord record = DiscoveryRecord::fromJson(input);
        QVERIFY(!record.cacheControl().issuedAt().isUtc());
        QCOMPARE(record.toJson()["cache_control"]["issued_at"], "2024-05-01T10:00:00.000");
    }

    void aMissingOrMistypedMemberFailsTheDecoding_data() {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("value");  // a JSON text, or empty to remove the member
        QTest::newRow("no tenant id") << "/tenant_id"
                                      << "";
        QTest::newRow("numeric tenant id") << "/tenant_id"
                                           << "7";
        QTest::newRow("numeric tenant name") << "/tenant_name"
                                             << "7";
        QTest::newRow("roles not a list") << "/roles"
                                          << "\"viewer\"";
        QTest::newRow("a role not a string") << "/roles"
                                             << "[\"viewer\", 3]";
        QTest::newRow("no region") << "/region"
                                   << "";
        QTest::newRow("region not an object") << "/region"
                                              << "\"eu\"";
        QTest::newRow("no region code") << "/region/region_code"
                                        << "";
        QTest::newRow("numeric server URL") << "/region/server_url"
                                            << "8080";
        QTest::newRow("numeric authority") << "/region/grpc_authority"
                                           << "8443";
        QTest::newRow("no cache control") << "/cache_control"
                                          << "";
        QTest::newRow("no issue time") << "/cache_control/issued_at"
                                       << "";
        QTest::newRow("a time that is no time") << "/cache_control/expires_at"
                                                << "\"tomorrow\"";
        QTest::newRow("seconds as text") << "/cache_control/expires_in_seconds"
                                         << "\"3600\"";
        QTest::newRow("no refresh seconds") << "/cache_control/refresh_after_seconds"
                                            << "";
        QTest::newRow("guardrails not an object") << "/guardrails"
                                                  << "[1]";
    }

    // The pointer names the member to change. With an empty value, its last token is erased from
    // the parent object; for example, `/region/region_code` removes `region_code` from `region`.
    // Otherwise the member is replaced by the parsed value. Each row must make decoding throw
    // exactly json::JsonFormatError.
    void aMissingOrMistypedMemberFailsTheDecoding() {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        Json input = Json::parse(FULL_DISCOVERY_RECORD);
        const Json::json_pointer at(pointer.toStdString());
        if (value.isEmpty()) {
            input[at.parent_pointer()].erase(at.back());
        } else {
            input[at] = Json::parse(value.toStdString());
        }
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, DiscoveryRecord::fromJson(input));
    }

    // Per the row labels, the minimal fixture's refresh time is 10:30:00Z and its expiry is
    // 11:00:00Z. Neither counts as reached at the exact instant: refresh turns true one second
    // later and expiry one millisecond later.
    void expiryAndRefreshAreJudgedAgainstTheGivenTime_data() {
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("shouldRefresh");
        QTest::addColumn<bool>("isExpired");
        QTest::newRow("before the refresh time") << "2024-05-01T10:10:00Z" << false << false;
        QTest::newRow("at the refresh time") << "2024-05-01T10:30:00Z" << false << false;
        QTest::newRow("after the refresh time") << "2024-05-01T10:30:01Z" << true << false;
        QTest::newRow("at the expiry") << "2024-05-01T11:00:00Z" << true << false;
        QTest::newRow("after the expiry") << "2024-05-01T11:00:00.001Z" << true << true;
    }

    // Both checks take the current time as an argument and do not read the clock, so each row's
    // result is fixed.
    void expiryAndRefreshAreJudgedAgainstTheGivenTime() {
        QFETCH(QString, now);
        QFETCH(bool, shouldRefresh);
        QFETCH(bool, isExpired);
        const CacheControl cache =
            DiscoveryRecord::fromJson(minimalDiscoveryRecord()).cacheControl();
        QCOMPARE(cache.shouldRefresh(DateTime::parse(now)), shouldRefresh);
        QCOMPARE(cache.isExpired(DateTime::parse(now)), isExpired);
    }
};

QTEST_GUILESS_MAIN(DiscoveryRecordTest)
#include "test_discovery_record.moc"
