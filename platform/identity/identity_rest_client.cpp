/*
 * Speaks Firebase Authentication's REST endpoints for password sign-in, account lookup and token
 * refresh. Each public coroutine builds a body, gets its URL from endpoint (the https service, or
 * the same path on the emulator over http, always with the API key as query) and awaits post. post
 * sends the request, applies the answer-size limit, turns transport, HTTP and parse failures into
 * FirebaseAuthException, and yields a JSON object. The answer is then read through optionalText,
 * requiredText and expiresIn into the result structs.
 */
#include "platform/identity/identity_rest_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

#include "platform/identity/firebase_auth_exception.h"
#include "platform/json/json_parse.h"
#include "platform/net/http_rules.h"

namespace quovex::platform::identity {

namespace {

using Json = nlohmann::json;

// Thirty seconds, given to each request as its transfer timeout.
const int REQUEST_TIMEOUT_MS = 30000;

std::string utf8(const QString& text) {
    return text.toStdString();
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const auto it = object.find(key);
    // Absent and non-string values count as missing, and so does an empty string below.
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(it->get<std::string>());
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

QString requiredText(const Json& object, const char* key) {
    if (auto text = optionalText(object, key)) {
        return *text;
    }
    // A missing required field means an answer the client cannot use, reported with the field's
    // name.
    throw FirebaseAuthException(
        QStringLiteral("internal-error"),
        QStringLiteral("The service's answer has no %1.").arg(QString::fromLatin1(key)));
}

// Accepts a number or a numeric string: "3600" gives 3600, while an absent field or "abc" falls
// back to 3600.
qint64 expiresIn(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it != object.end()) {
        if (it->is_number()) {
            return it->get<qint64>();
        }
        if (it->is_string()) {
            bool ok = false;
            const qint64 seconds = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
            if (ok) {
                return seconds;
            }
        }
    }
    return 3600;
}

// The service's error code from an error answer ({"error": {"message": ...}}).
QString serviceErrorMessage(const QByteArray& body) {
    // Unparsable or too deeply nested text comes back discarded, which is not an object, so the
    // result is empty.
    const Json parsed = parseJsonOrDiscarded<Json>(bytesOf(body));
    if (parsed.is_object()) {
        const auto error = parsed.find("error");
        if (error != parsed.end() && error->is_object()) {
            if (auto message = optionalText(*error, "message")) {
                return quotedAnswer(*message);
            }
        }
    }
    // An empty code when the body carries no usable error.message; the caller still builds a
    // service error from it.
    return {};
}

}  // namespace

IdentityRestClient::IdentityRestClient(FirebaseOptions options, std::optional<QString> emulatorHost)
    : options_(std::move(options)), network_(std::make_unique<QNetworkAccessManager>()) {
    // Routed through useEmulator so the loopback rule also holds at construction.
    useEmulator(std::move(emulatorHost));
}

IdentityRestClient::~IdentityRestClient() = default;

void IdentityRestClient::useEmulator(std::optional<QString> emulatorHost) {
    if (emulatorHost) {
        // A blank or whitespace-only host counts as none, so "  " selects the real services.
        emulatorHost = emulatorHost->trimmed();
        if (emulatorHost->isEmpty()) {
            emulatorHost.reset();
        }
    }
    if (emulatorHost) {
        // The emulator speaks plain http: e-mail and password stay on this machine.
        const QUrl url(QStringLiteral("http://") + *emulatorHost);
        if (!url.isValid() || !isLoopbackHost(url.host())) {
            throw InsecureTransportError(
                ("The Authentication emulator must run on localhost, 127.0.0.1 or ::1, not " +
                 *emulatorHost)
                    .toStdString());
        }
    }
    emulatorHost_ = std::move(emulatorHost);
}

QUrl IdentityRestClient::endpoint(const QString& service, const QString& path) const {
    // The emulator serves each service under its host name as the first path segment.
    QUrl url(emulatorHost_ ? QStringLiteral("http://%1/%2%3").arg(*emulatorHost_, service, path)
                           : QStringLiteral("https://%1%2").arg(service, path));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), options_.apiKey);
    url.setQuery(query);
    return url;
}

QCoro::Task<PasswordSignIn> IdentityRestClient::signInWithPassword(QString email,
                                                                   QString password) {
    const Json body = {
        {"email", utf8(email)}, {"password", utf8(password)}, {"returnSecureToken", true}};
    // post takes its arguments by value, so the coroutine frame keeps its own URL and body while
    // the request is in flight.
    QCoro::Task<Json> request = post(endpoint(QStringLiteral("identitytoolkit.googleapis.com"),
                                              QStringLiteral("/v1/accounts:signInWithPassword")),
                                     QByteArray::fromStdString(body.dump()), "application/json");
    const Json answer = co_await request;
    PasswordSignIn result;
    // Only localId, idToken and refreshToken are required. This service's answer names the photo
    // profilePicture, while the lookup answer names it photoUrl.
    result.info.uid = requiredText(answer, "localId");
    result.info.email = optionalText(answer, "email");
    result.info.displayName = optionalText(answer, "displayName");
    result.info.photoUrl = optionalText(answer, "profilePicture");
    result.tokens.idToken = requiredText(answer, "idToken");
    result.tokens.refreshToken = requiredText(answer, "refreshToken");
    result.tokens.expiresInSeconds = expiresIn(answer, "expiresIn");
    co_return result;
}

QCoro::Task<UserInfo> IdentityRestClient::lookup(QString idToken) {
    const Json body = {{"idToken", utf8(idToken)}};
    QCoro::Task<Json> request = post(endpoint(QStringLiteral("identitytoolkit.googleapis.com"),
                                              QStringLiteral("/v1/accounts:lookup")),
                                     QByteArray::fromStdString(body.dump()), "application/json");
    const Json answer = co_await request;
    // A missing, empty or malformed users array is reported as the service's USER_NOT_FOUND.
    const auto users = answer.find("users");
    if (users == answer.end() || !users->is_array() || users->empty() ||
        !users->front().is_object()) {
        throw FirebaseAuthException::fromServiceError(QStringLiteral("USER_NOT_FOUND"));
    }
    const Json& user = users->front();
    UserInfo info{requiredText(user, "localId"), optionalText(user, "email"),
                  optionalText(user, "displayName"), optionalText(user, "photoUrl")};
    const auto verified = user.find("emailVerified");
    // True only for a JSON boolean true; a string or an absent field gives false.
    info.emailVerified = verified != user.end() && verified->is_boolean() && verified->get<bool>();
    co_return info;
}

QCoro::Task<TokenGrant> IdentityRestClient::refresh(QString refreshToken) {
    // The Secure Token service takes a form-encoded body rather than JSON, and answers with
    // snake_case field names.
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), refreshToken);
    QCoro::Task<Json> request =
        post(endpoint(QStringLiteral("securetoken.googleapis.com"), QStringLiteral("/v1/token")),
             form.toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded");
    const Json answer = co_await request;
    TokenGrant grant{requiredText(answer, "id_token"), requiredText(answer, "refresh_token"),
                     expiresIn(answer, "expires_in")};
    co_return grant;
}

QCoro::Task<nlohmann::json> IdentityRestClient::post(QUrl url, QByteArray body,
                                                     QByteArray contentType) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // A stalled transfer is aborted after REQUEST_TIMEOUT_MS instead of waiting forever.
    request.setTransferTimeout(REQUEST_TIMEOUT_MS);
    refuseRedirects(request);
    // The reply is owned here and deleted when the coroutine ends, including when one of the
    // throws below leaves it.
    std::unique_ptr<QNetworkReply> reply(network_->post(request, body));
    // Attached before the wait so it watches the whole download; it is only consulted once the
    // reply has finished.
    const AnswerSizeLimit sizeLimit(reply.get());
    co_await qCoro(reply.get()).waitForFinished();
    if (sizeLimit.exceeded()) {
        throw FirebaseAuthException(QStringLiteral("internal-error"),
                                    AnswerSizeLimit::failureText());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply past its transfer time is aborted and closed.
    const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
    // No HTTP status means no answer arrived (a connection failure or timeout), which is a network
    // failure rather than a service error.
    if (!status.isValid()) {
        throw FirebaseAuthException::networkFailure();
    }
    // Any status other than 200 becomes the service's error code read from the body's
    // error.message.
    if (status.toInt() != 200) {
        throw FirebaseAuthException::fromServiceError(serviceErrorMessage(answer));
    }
    // Goes through the depth-limited parse, so non-JSON and over-nested answers alike end as "not
    // a JSON object".
    Json parsed = parseJsonOrDiscarded<Json>(bytesOf(answer));
    if (!parsed.is_object()) {
        throw FirebaseAuthException(QStringLiteral("internal-error"),
                                    QStringLiteral("The service's answer is not a JSON object."));
    }
    co_return parsed;
}

}  // namespace quovex::platform::identity
