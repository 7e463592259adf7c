#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "app/core/utils/date_time.h"
#include "app/core/utils/json_fields.h"

namespace quovex::app {

// How long a discovery answer may be used.
class CacheControl {
  public:
    struct Fields {
        DateTime issuedAt;
        DateTime refreshAt;
        DateTime expiresAt;
        qint64 expiresInSeconds = 0;
        qint64 refreshAfterSeconds = 0;
    };

    explicit CacheControl(Fields fields) : f_(std::move(fields)) {}

    const DateTime& issuedAt() const { return f_.issuedAt; }
    const DateTime& refreshAt() const { return f_.refreshAt; }
    const DateTime& expiresAt() const { return f_.expiresAt; }
    qint64 expiresInSeconds() const { return f_.expiresInSeconds; }
    qint64 refreshAfterSeconds() const { return f_.refreshAfterSeconds; }

    // Whether `now` lies after the expiry / the refresh time.
    bool isExpired(const DateTime& now = DateTime::nowUtc()) const {
        return now.isAfter(f_.expiresAt);
    }
    bool shouldRefresh(const DateTime& now = DateTime::nowUtc()) const {
        return now.isAfter(f_.refreshAt);
    }

    json::Json toJson() const;
    static CacheControl fromJson(const json::Json& object);

    friend bool operator==(const CacheControl& a, const CacheControl& b) {
        return a.f_.issuedAt == b.f_.issuedAt && a.f_.refreshAt == b.f_.refreshAt &&
               a.f_.expiresAt == b.f_.expiresAt && a.f_.expiresInSeconds == b.f_.expiresInSeconds &&
               a.f_.refreshAfterSeconds == b.f_.refreshAfterSeconds;
    }

  private:
    Fields f_;
};

// The regional endpoint that serves a tenant.
class RegionRouting {
  public:
    struct Fields {
        QString regionCode;
        QString serverUrl;
        // A host, "host:port" or a URL.
        std::optional<QString> grpcAuthority;
    };

    explicit RegionRouting(Fields fields) : f_(std::move(fields)) {}

    const QString& regionCode() const { return f_.regionCode; }
    const QString& serverUrl() const { return f_.serverUrl; }
    const std::optional<QString>& grpcAuthority() const { return f_.grpcAuthority; }

    json::Json toJson() const;
    static RegionRouting fromJson(const json::Json& object);

    friend bool operator==(const RegionRouting& a, const RegionRouting& b) {
        return a.f_.regionCode == b.f_.regionCode && a.f_.serverUrl == b.f_.serverUrl &&
               a.f_.grpcAuthority == b.f_.grpcAuthority;
    }

  private:
    Fields f_;
};

// The control plane's answer: which tenant a user belongs to and where it is served.
class DiscoveryRecord {
  public:
    struct Fields {
        QString tenantId;
        std::optional<QString> tenantName;
        QStringList roles;
        RegionRouting region;
        CacheControl cacheControl;
        // Carried and written back, never read.
        std::optional<json::Json> guardrails;
    };

    explicit DiscoveryRecord(Fields fields) : f_(std::move(fields)) {}

    const QString& tenantId() const { return f_.tenantId; }
    const std::optional<QString>& tenantName() const { return f_.tenantName; }
    const QStringList& roles() const { return f_.roles; }
    const RegionRouting& region() const { return f_.region; }
    const CacheControl& cacheControl() const { return f_.cacheControl; }
    const std::optional<json::Json>& guardrails() const { return f_.guardrails; }

    // Keys in the control plane's order; optional keys only when set.
    json::Json toJson() const;
    // Throws json::JsonFormatError for a missing required member or a member
    // of the wrong type.
    static DiscoveryRecord fromJson(const json::Json& object);

    friend bool operator==(const DiscoveryRecord& a, const DiscoveryRecord& b) {
        return a.f_.tenantId == b.f_.tenantId && a.f_.tenantName == b.f_.tenantName &&
               a.f_.roles == b.f_.roles && a.f_.region == b.f_.region &&
               a.f_.cacheControl == b.f_.cacheControl && a.f_.guardrails == b.f_.guardrails;
    }

  private:
    Fields f_;
};

}  // namespace quovex::app
