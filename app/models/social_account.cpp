/*
 * Implements the expiry check and the JSON round trip of SocialAccount. toJson writes each field
 * under its own name, with absent optionals as null. fromJson requires platform, username,
 * displayName, accessToken and connectedAt, and lets the other keys be missing.
 */
#include "app/models/social_account.h"

namespace quovex::app {

using json::Json;

// An account without expiresAt is never expired, whatever `now` is.
bool SocialAccount::isExpired(const DateTime& now) const {
    return f_.expiresAt && now.isAfter(*f_.expiresAt);
}

Json SocialAccount::toJson() const {
    Json object = Json::object();
    object["platform"] = json::utf8(f_.platform);
    object["username"] = json::utf8(f_.username);
    object["displayName"] = json::utf8(f_.displayName);
    object["avatarUrl"] = json::orNull(f_.avatarUrl);
    object["accessToken"] = json::utf8(f_.accessToken);
    object["accessTokenSecret"] = json::orNull(f_.accessTokenSecret);
    object["refreshToken"] = json::orNull(f_.refreshToken);
    object["expiresAt"] = json::dateTimeOrNull(f_.expiresAt);
    object["connectedAt"] = json::dateTimeValue(f_.connectedAt);
    return object;
}

SocialAccount SocialAccount::fromJson(const Json& object) {
    json::requireObject(object, "social account");
    Fields f;
    f.platform = json::requiredString(object, "platform");
    f.username = json::requiredString(object, "username");
    f.displayName = json::requiredString(object, "displayName");
    f.avatarUrl = json::optionalString(object, "avatarUrl");
    f.accessToken = json::requiredString(object, "accessToken");
    f.accessTokenSecret = json::optionalString(object, "accessTokenSecret");
    f.refreshToken = json::optionalString(object, "refreshToken");
    f.expiresAt = json::optionalDateTime(object, "expiresAt");
    // Unlike expiresAt, connectedAt is required, so a record without it throws rather than getting
    // a default time.
    f.connectedAt = json::requiredDateTime(object, "connectedAt");
    return SocialAccount(std::move(f));
}

}  // namespace quovex::app
