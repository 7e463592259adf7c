#pragma once

#include <QString>

#include <optional>

#include "app/core/utils/date_time.h"
#include "app/core/utils/json_fields.h"

namespace quovex::app {

// A connected social-network account. Its JSON object uses the field names as
// keys, in field order.
class SocialAccount {
  public:
    struct Fields {
        QString platform;
        QString username;
        QString displayName;
        std::optional<QString> avatarUrl;
        QString accessToken;
        std::optional<QString> accessTokenSecret;
        std::optional<QString> refreshToken;
        std::optional<DateTime> expiresAt;
        DateTime connectedAt;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    explicit SocialAccount(Fields fields) : f_(std::move(fields)) {}

    const QString& platform() const { return f_.platform; }
    const QString& username() const { return f_.username; }
    const QString& displayName() const { return f_.displayName; }
    const std::optional<QString>& avatarUrl() const { return f_.avatarUrl; }
    const QString& accessToken() const { return f_.accessToken; }
    const std::optional<QString>& accessTokenSecret() const { return f_.accessTokenSecret; }
    const std::optional<QString>& refreshToken() const { return f_.refreshToken; }
    const std::optional<DateTime>& expiresAt() const { return f_.expiresAt; }
    const DateTime& connectedAt() const { return f_.connectedAt; }

    // Only an account with an expiry can expire: true once `now` is after it.
    bool isExpired(const DateTime& now = DateTime::now()) const;

    // All nine keys, absent values as null, times as ISO-8601 text.
    json::Json toJson() const;
    // Throws json::JsonFormatError when a required key is missing, a value has
    // the wrong type or a time does not parse.
    static SocialAccount fromJson(const json::Json& object);

    friend bool operator==(const SocialAccount&, const SocialAccount&) = default;

  private:
    Fields f_;
};

}  // namespace quovex::app
