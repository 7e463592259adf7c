/*
 * Converts the discovery answer and its nested cache and region parts to and from JSON. Each
 * fromJson first checks that it was given an object. It then reads the required members through
 * the json helpers, which throw JsonFormatError naming the member, and builds the record from a
 * Fields aggregate. toJson writes the members back and adds an optional one only when it holds a
 * value.
 */
#include "app/models/discovery_record.h"

#include <cmath>

namespace quovex::app {

namespace {

using json::Json;

// Both a missing key and a value that is not an object throw, with the key named in quotes in the
// message.
const Json& requiredObject(const Json& object, const char* key) {
    const Json* value = json::member(object, key);
    if (!value) {
        throw json::JsonFormatError(std::string("\"") + key + "\" is missing");
    }
    json::requireObject(*value, (std::string("\"") + key + "\"").c_str());
    return *value;
}

// A number; a fractional one is cut to its whole part.
qint64 wholeNumber(const Json& object, const char* key) {
    const Json* value = json::member(object, key);
    if (!value) {
        throw json::JsonFormatError(std::string("\"") + key + "\" is missing");
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Values that are not finite, or whose size reaches 9.2e18, would not fit in qint64 and
        // are rejected rather than converted.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) {
            throw json::JsonFormatError(std::string("\"") + key + "\" is out of range");
        }
        // Truncation goes toward zero: 12.9 gives 12 and -3.7 gives -3.
        return qint64(std::trunc(number));
    }
    // Strings, booleans and other non-numbers are refused; integers go on to requiredInteger.
    if (!value->is_number()) {
        throw json::JsonFormatError(std::string("\"") + key + "\" must be a number");
    }
    return json::requiredInteger(object, key);
}

}  // namespace

Json CacheControl::toJson() const {
    return Json{{"issued_at", json::dateTimeValue(f_.issuedAt)},
                {"refresh_at", json::dateTimeValue(f_.refreshAt)},
                {"expires_at", json::dateTimeValue(f_.expiresAt)},
                {"expires_in_seconds", f_.expiresInSeconds},
                {"refresh_after_seconds", f_.refreshAfterSeconds}};
}

CacheControl CacheControl::fromJson(const Json& object) {
    // The quoted label is the name an error message uses.
    json::requireObject(object, "\"cache_control\"");
    return CacheControl(Fields{
        .issuedAt = json::requiredDateTime(object, "issued_at"),
        .refreshAt = json::requiredDateTime(object, "refresh_at"),
        .expiresAt = json::requiredDateTime(object, "expires_at"),
        .expiresInSeconds = wholeNumber(object, "expires_in_seconds"),
        .refreshAfterSeconds = wholeNumber(object, "refresh_after_seconds"),
    });
}

Json RegionRouting::toJson() const {
    Json object{{"region_code", json::utf8(f_.regionCode)},
                {"server_url", json::utf8(f_.serverUrl)}};
    // grpc_authority is written only when set, which matches optionalString on the way in.
    if (f_.grpcAuthority) {
        object["grpc_authority"] = json::utf8(*f_.grpcAuthority);
    }
    return object;
}

RegionRouting RegionRouting::fromJson(const Json& object) {
    json::requireObject(object, "\"region\"");
    return RegionRouting(Fields{
        .regionCode = json::requiredString(object, "region_code"),
        .serverUrl = json::requiredString(object, "server_url"),
        .grpcAuthority = json::optionalString(object, "grpc_authority"),
    });
}

Json DiscoveryRecord::toJson() const {
    Json object{{"tenant_id", json::utf8(f_.tenantId)}};
    if (f_.tenantName) {
        object["tenant_name"] = json::utf8(*f_.tenantName);
    }
    object["roles"] = json::stringArray(f_.roles);
    object["region"] = f_.region.toJson();
    object["cache_control"] = f_.cacheControl.toJson();
    if (f_.guardrails) {
        // The guardrails JSON is written back exactly as it was read.
        object["guardrails"] = *f_.guardrails;
    }
    return object;
}

DiscoveryRecord DiscoveryRecord::fromJson(const Json& object) {
    json::requireObject(object, "A discovery record");
    std::optional<Json> guardrails;
    // A guardrails member that is present must be an object; an absent one leaves the field empty,
    // unlike region and cache_control, which must exist.
    if (json::member(object, "guardrails")) {
        guardrails = requiredObject(object, "guardrails");
    }
    // Guardrails are checked first, then the members in initializer order; a missing roles member
    // reads as an empty list.
    return DiscoveryRecord(Fields{
        .tenantId = json::requiredString(object, "tenant_id"),
        .tenantName = json::optionalString(object, "tenant_name"),
        .roles = json::optionalStringList(object, "roles").value_or(QStringList()),
        .region = RegionRouting::fromJson(requiredObject(object, "region")),
        .cacheControl = CacheControl::fromJson(requiredObject(object, "cache_control")),
        .guardrails = std::move(guardrails),
    });
}

}  // namespace quovex::app
