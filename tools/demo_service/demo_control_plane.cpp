/*
 * Answers HTTP discovery POSTs on loopback with a JSON record for the single demo tenant, whose
 * region points at the gRPC asset service's port. The constructor registers one route that passes
 * the body and the Authorization header to discover and wraps the returned status and body as
 * application/json. When allowSignedIn has named an account and a header is sent, discover first
 * checks the token's claims in tokenNames, then parses the body with a depth limit and matches its
 * tenant_hint against the tenant id. listen must succeed before anything is served, and baseUrl
 * reports the port it bound.
 */
#include "tools/demo_service/demo_control_plane.h"

#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerResponse>

#include <nlohmann/json.hpp>

#include "tools/demo_service/limited_json.h"

namespace quovex::demo {

namespace {

using Json = nlohmann::ordered_json;

// A discovery body is one flat object.
constexpr int kMaxDepth = 8;
// The record tells clients to refresh after one hour and that it expires after 24 hours, both
// counted from the moment of the answer.
constexpr int kExpiresInSeconds = 24 * 3600;
constexpr int kRefreshAfterSeconds = 3600;

// For example errorBody("unauthorized") gives {"error":"unauthorized"}.
QByteArray errorBody(const char* error) {
    return QByteArray::fromStdString(Json{{"error", error}}.dump());
}

// The emulator's ID tokens are unsigned JWTs: the claims are all there is to
// check, and the demo serves only loopback.
bool tokenNames(const QByteArray& authorization, const QString& email, const QString& projectId) {
    // "Bearer " is seven characters long, hence mid(7) below.
    if (!authorization.startsWith("Bearer ")) {
        return false;
    }
    // A JWT has three dot-separated parts; only the middle one, the claims, is read.
    const QList<QByteArray> parts = authorization.mid(7).trimmed().split('.');
    if (parts.size() != 3) {
        return false;
    }
    // Base64url without '=' padding. AbortOnBase64DecodingErrors makes the result false on any
    // character outside that alphabet.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                      QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return false;
    }
    Json claims;
    try {
        // Malformed or too deeply nested claims make the token fail instead of throwing out of the
        // route handler.
        claims = parseLimitedJson(
            std::string_view(decoded.decoded.constData(), decoded.decoded.size()), kMaxDepth);
    } catch (const JsonInputError&) {
        return false;
    }
    if (!claims.is_object()) {
        return false;
    }
    // Gives an empty QString for a missing or non-string claim, so a mistyped claim compares like
    // an absent one.
    const auto text = [&claims](const char* key) {
        const auto it = claims.find(key);
        return it != claims.end() && it->is_string()
                   ? QString::fromStdString(it->get<std::string>())
                   : QString();
    };
    const auto exp = claims.find("exp");
    // exp must be a number strictly after the current second; an exp equal to now already fails.
    const bool fresh = exp != claims.end() && exp->is_number() &&
                       exp->get<double>() > QDateTime::currentSecsSinceEpoch();
    // The audience must equal the project exactly, while the e-mail is compared without regard to
    // case.
    return fresh && text("aud") == projectId &&
           text("email").compare(email, Qt::CaseInsensitive) == 0;
}

std::string isoUtc(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate).toStdString();
}

}  // namespace

DemoControlPlane::DemoControlPlane(QString tenantId, QString tenantName, int grpcPort,
                                   QObject* parent)
    : QObject(parent),
      tenantId_(std::move(tenantId)),
      tenantName_(std::move(tenantName)),
      grpcPort_(grpcPort),
      server_(std::make_unique<QHttpServer>()) {
    server_->route(
        QStringLiteral("/api/discovery/tenant"), QHttpServerRequest::Method::Post,
        [this](const QHttpServerRequest& request) {
            // The plain int status is cast to Qt's status-code enum, so discover's 200, 400, 401
            // and 404 pass through unchanged.
            const auto [status, body] = discover(request.body(), request.value("Authorization"));
            return QHttpServerResponse(QByteArrayLiteral("application/json"), body,
                                       static_cast<QHttpServerResponse::StatusCode>(status));
        });
}

DemoControlPlane::~DemoControlPlane() = default;

bool DemoControlPlane::listen(quint16 port) {
    // QHttpServer::listen gives the bound port, or 0 when listening fails, which listen reports as
    // false.
    port_ = static_cast<quint16>(server_->listen(QHostAddress::LocalHost, port));
    return port_ != 0;
}

QString DemoControlPlane::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void DemoControlPlane::allowSignedIn(QString email, QString projectId) {
    signedInEmail_ = std::move(email);
    projectId_ = std::move(projectId);
}

std::pair<int, QByteArray> DemoControlPlane::discover(const QByteArray& body,
                                                      const QByteArray& authorization) const {
    // Both conditions are needed: a request without a header is treated as public even after
    // allowSignedIn, and a header is ignored until an account is named.
    const bool signedIn = !signedInEmail_.isEmpty() && !authorization.isEmpty();
    if (signedIn && !tokenNames(authorization, signedInEmail_, projectId_)) {
        return {401, errorBody("unauthorized")};
    }
    Json request;
    try {
        request = parseLimitedJson(std::string_view(body.constData(), body.size()), kMaxDepth);
    } catch (const JsonInputError&) {
        return {400, errorBody("invalid_request")};
    }
    // Cases: a body that is not an object gives 404; no hint without sign-in gives 404; a
    // non-string hint gives 404. A signed-in request with body {} gets the record.
    const auto hint = request.is_object() ? request.find("tenant_hint") : request.end();
    // The signed-in account's own tenant needs no hint.
    const bool hinted = request.is_object() && hint != request.end();
    if (!request.is_object() || (!hinted && !signedIn) || (hinted && !hint->is_string())) {
        return {404, errorBody("tenant_not_found")};
    }
    // The hint is trimmed, so " demo " matches a tenant id "demo".
    if (hinted && QString::fromStdString(hint->get<std::string>()).trimmed() != tenantId_) {
        return {404, errorBody("tenant_not_found")};
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The same loopback endpoint is served as server_url with an http scheme and bare as
    // grpc_authority.
    const std::string endpoint = "127.0.0.1:" + std::to_string(grpcPort_);
    const Json record = {
        {"tenant_id", tenantId_.toStdString()},
        {"tenant_name", tenantName_.toStdString()},
        {"roles", Json::array({"viewer"})},
        {"region",
         {{"region_code", "local"},
          {"server_url", "http://" + endpoint},
          {"grpc_authority", endpoint}}},
        {"cache_control",
         {{"issued_at", isoUtc(now)},
          {"refresh_at", isoUtc(now.addSecs(kRefreshAfterSeconds))},
          {"expires_at", isoUtc(now.addSecs(kExpiresInSeconds))},
          {"expires_in_seconds", kExpiresInSeconds},
          {"refresh_after_seconds", kRefreshAfterSeconds}}},
    };
    return {200, QByteArray::fromStdString(record.dump())};
}

}  // namespace quovex::demo
