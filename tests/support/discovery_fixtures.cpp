/*
 * Sample discovery records for tests: raw JSON text to read, the exact compact text each record is
 * expected to be written back as, and builders of ordered_json records with chosen refresh and
 * expiry times.
 */
#include "tests/support/discovery_fixtures.h"

namespace quovex::test {

// Every section is filled, in a key order unlike the written form, with a fractional
// refresh_after_seconds and times written in mixed zone styles.
const char* const FULL_DISCOVERY_RECORD = R"({
  "guardrails": {"max_items": 5, "flags": ["a"]},
  "cache_control": {"refresh_after_seconds": 1800.9, "expires_in_seconds": 3600,
                    "expires_at": "2024-05-01T13:00:00+02:00", "refresh_at": "2024-05-01T10:30:00Z",
                    "issued_at": "2024-05-01T10:00:00.250Z"},
  "region": {"grpc_authority": "grpc.eu.example.com:8443", "server_url": "https://eu.example.com",
             "region_code": "eu-west"},
  "roles": ["viewer", "editor"],
  "tenant_name": "My Studio",
  "tenant_id": "tenant-1"
})";

// The expected output puts keys in a fixed order, gives every time in UTC with a millisecond
// fraction, and shows refresh_after_seconds without its fraction.
const char* const FULL_DISCOVERY_RECORD_WRITTEN =
    R"({"tenant_id":"tenant-1","tenant_name":"My Studio","roles":["viewer","editor"],)"
    R"("region":{"region_code":"eu-west","server_url":"https://eu.example.com",)"
    R"("grpc_authority":"grpc.eu.example.com:8443"},)"
    R"("cache_control":{"issued_at":"2024-05-01T10:00:00.250Z",)"
    R"("refresh_at":"2024-05-01T10:30:00.000Z","expires_at":"2024-05-01T11:00:00.000Z",)"
    R"("expires_in_seconds":3600,"refresh_after_seconds":1800},)"
    R"("guardrails":{"max_items":5,"flags":["a"]}})";

nlohmann::ordered_json minimalDiscoveryRecord() {
    return discoveryRecord(QStringLiteral("t"), QStringLiteral("2024-05-01T10:30:00Z"),
                           QStringLiteral("2024-05-01T11:00:00Z"));
}

// The written form of minimalDiscoveryRecord: roles appears as an empty array even though the
// record has none, and no tenant_name, grpc_authority or guardrails are written.
const char* const MINIMAL_DISCOVERY_RECORD_WRITTEN =
    R"({"tenant_id":"t","roles":[],)"
    R"("region":{"region_code":"us","server_url":"http://localhost:8080"},)"
    R"("cache_control":{"issued_at":"2024-05-01T10:00:00.000Z",)"
    R"("refresh_at":"2024-05-01T10:30:00.000Z","expires_at":"2024-05-01T11:00:00.000Z",)"
    R"("expires_in_seconds":3600,"refresh_after_seconds":1800}})";

// ordered_json keeps the keys in the order listed here; only the tenant and the two times vary
// between calls.
nlohmann::ordered_json discoveryRecord(const QString& tenantId, const QString& refreshAt,
                                       const QString& expiresAt) {
    return {{"tenant_id", tenantId.toStdString()},
            {"region", {{"region_code", "us"}, {"server_url", "http://localhost:8080"}}},
            {"cache_control",
             {{"issued_at", "2024-05-01T10:00:00Z"},
              {"refresh_at", refreshAt.toStdString()},
              {"expires_at", expiresAt.toStdString()},
              {"expires_in_seconds", 3600},
              {"refresh_after_seconds", 1800}}}};
}

// Refresh and expiry lie far beyond any clock the tests run under.
nlohmann::ordered_json freshDiscoveryRecord(const QString& tenantId) {
    return discoveryRecord(tenantId, QStringLiteral("2999-01-01T00:00:00Z"),
                           QStringLiteral("2999-01-02T00:00:00Z"));
}

}  // namespace quovex::test
