#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// Discovery records for tests. (Kept out of the test files: moc misreads the
// "//" of URLs inside raw string literals.)
namespace quovex::test {

// A record with every key, in an order other than the written one, with a
// zone offset, a fraction of a second and a fractional number of seconds.
extern const char* const FULL_DISCOVERY_RECORD;
// FULL_DISCOVERY_RECORD as the record writes it back.
extern const char* const FULL_DISCOVERY_RECORD_WRITTEN;

// A record with only the required keys, issued 2024-05-01T10:00:00Z,
// refreshed at 10:30 and expiring at 11:00.
nlohmann::ordered_json minimalDiscoveryRecord();
// MINIMAL as the record writes it back.
extern const char* const MINIMAL_DISCOVERY_RECORD_WRITTEN;

// A record of `tenantId` with the given refresh and expiry times (ISO 8601).
nlohmann::ordered_json discoveryRecord(const QString& tenantId, const QString& refreshAt,
                                       const QString& expiresAt);
// The same with times far in the future.
nlohmann::ordered_json freshDiscoveryRecord(const QString& tenantId);

}  // namespace quovex::test
