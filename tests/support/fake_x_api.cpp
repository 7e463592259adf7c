/*
 * A fake HTTP API that checks OAuth 1.0a HMAC-SHA1 signatures and serves a token flow, media
 * upload commands and posts to "/2/tweets". onReadyRead buffers each socket's data in pending_
 * until the head and its Content-Length body are complete. handle then parses the query, headers
 * and form or multipart fields, and derives a step: the upload command, or else the path. After
 * checking the signature it picks an answer, in order of precedence: 401 for a bad signature, then
 * an answer queued for the step, then normalAnswer, which issues and consumes tokens in tokens_.
 * Test-facing setters and readers lock mutex_.
 */
#include "tests/support/fake_x_api.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>

namespace quovex::test {

namespace {

// A request declaring a larger body, or a head that grows past MAX_HEAD_BYTES without a blank
// line, is aborted.
constexpr qint64 MAX_BODY_BYTES = 64 * 1024 * 1024;
constexpr qsizetype MAX_HEAD_BYTES = 64 * 1024;

// RFC 3986 unreserved characters kept, everything else %XX (upper case);
// written here again so the check does not share the client's code.
QByteArray rfc3986(const QByteArray& utf8) {
    // "a b" becomes "a%20b" and UTF-8 "é" (C3 A9) becomes "%C3%A9". Bytes are read as unsigned so
    // high bytes pick the right hex digits.
    static const char* const hex = "0123456789ABCDEF";
    QByteArray out;
    for (const char raw : utf8) {
        const auto c = static_cast<unsigned char>(raw);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QByteArray enc(const QString& text) {
    return rfc3986(text.toUtf8());
}

// fromPercentEncoding leaves '+' untouched; parseForm turns it into a space beforehand.
QString decodePercent(const QByteArray& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// name="value" entries after "OAuth ".
QList<std::pair<QString, QString>> parseAuthorization(const QByteArray& header) {
    // Skips entries with no '=' or an empty name, strips the quotes, and percent-decodes names and
    // values, so oauth_nonce="a%2Bb" yields ("oauth_nonce","a+b").
    QList<std::pair<QString, QString>> parameters;
    if (!header.startsWith("OAuth ")) {
        return parameters;
    }
    for (const QByteArray& entry : header.mid(6).split(',')) {
        const QByteArray trimmed = entry.trimmed();
        const qsizetype equals = trimmed.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        QByteArray value = trimmed.mid(equals + 1);
        if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2) {
            value = value.mid(1, value.size() - 2);
        }
        parameters.append({decodePercent(trimmed.left(equals)), decodePercent(value)});
    }
    return parameters;
}

// Turns '+' into a space before percent-decoding, so "status=a+b%2Bc" gives "a b+c". A name with
// no '=' gets an empty value, and a repeated name keeps its last value.
QMap<QString, QString> parseForm(const QByteArray& body) {
    QMap<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        fields.insert(decodePercent(QByteArray(name).replace('+', ' ')),
                      decodePercent(QByteArray(value).replace('+', ' ')));
    }
    return fields;
}

QByteArray reasonFor(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        default:
            return "Status";
    }
}

FakeXApi::Answer json(int status, const QByteArray& body) {
    return FakeXApi::Answer{status, body};
}

// Builds a 401 problem body with `why` as its detail.
FakeXApi::Answer unauthorized(const QByteArray& why) {
    return FakeXApi::Answer{401,
                            R"({"title":"Unauthorized","detail":")" + why + R"(","status":401})"};
}

}  // namespace

// Each connection gets an empty Pending entry, which is dropped on disconnect before the socket is
// deleted.
FakeXApi::FakeXApi(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            pending_.insert(socket, Pending{});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                pending_.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

FakeXApi::~FakeXApi() = default;

bool FakeXApi::listen() {
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeXApi::port() const {
    return server_->serverPort();
}

QString FakeXApi::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// Points both the API and upload base URLs at this fake and passes callbackPort through unchanged.
app::XApiConfig FakeXApi::config(quint16 callbackPort) const {
    app::XApiConfig config;
    config.consumerKey = QString::fromLatin1(CONSUMER_KEY);
    config.consumerSecret = QString::fromLatin1(CONSUMER_SECRET);
    config.apiBaseUrl = QUrl(baseUrl());
    config.uploadBaseUrl = QUrl(baseUrl());
    config.webBaseUrl = QUrl(QStringLiteral("https://x.test"));
    config.callbackPort = callbackPort;
    return config;
}

// Answers queue per step. A queued nullopt is consumed in turn but falls through to normalAnswer,
// which lets one call take the built-in behaviour between scripted ones.
void FakeXApi::queue(const QString& step, std::optional<Answer> answer) {
    std::lock_guard lock(mutex_);
    queued_[step].push_back(std::move(answer));
}

// Acts as the approving user. It accepts only this fake's authorize URL carrying a known request
// token that has not been exchanged, and returns the registered callback with that token and its
// verifier. With markers "tok" and "ver", the first request token "tok-request-1" yields
// ?oauth_token=tok-request-1&oauth_verifier=ver-1. Any other URL yields an empty QUrl.
QUrl FakeXApi::approve(const QUrl& authorizeUrl) const {
    std::lock_guard lock(mutex_);
    if (authorizeUrl.host() != QLatin1String("127.0.0.1") || authorizeUrl.port() != port() ||
        authorizeUrl.path() != QLatin1String("/oauth/authorize")) {
        return {};
    }
    const QString token =
        QUrlQuery(authorizeUrl).queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    const auto found = tokens_.constFind(token);
    if (found == tokens_.constEnd() || found->access) {
        return {};
    }
    QUrl callback(found->callback);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("oauth_token"), QString::fromLatin1(enc(token)));
    query.addQueryItem(QStringLiteral("oauth_verifier"), QString::fromLatin1(enc(found->verifier)));
    callback.setQuery(query);
    return callback;
}

// Creates an access token without the request, authorize and access steps. It shares the issued_
// counter with the flow, so the names never clash.
std::pair<QString, QString> FakeXApi::issueAccessToken() {
    std::lock_guard lock(mutex_);
    const int n = ++issued_;
    const QString token = tokenMarker_ + QStringLiteral("-access-%1").arg(n);
    const QString secret = secretMarker_ + QStringLiteral("-access-%1").arg(n);
    tokens_.insert(token, {secret, {}, {}, true});
    return {token, secret};
}

// A nullopt value leaves that field out of the access-token body.
void FakeXApi::setAccount(std::optional<QString> userId, std::optional<QString> screenName) {
    std::lock_guard lock(mutex_);
    userId_ = std::move(userId);
    screenName_ = std::move(screenName);
}

void FakeXApi::setDetails(Answer answer) {
    std::lock_guard lock(mutex_);
    details_ = std::move(answer);
}

// When on, whole bodies and media parts are copied into the recordings; when off, only their sizes
// are kept.
void FakeXApi::setKeepBodies(bool keep) {
    std::lock_guard lock(mutex_);
    keepBodies_ = keep;
}

// With markers "tok", "sec" and "ver", the first request token is "tok-request-1", its secret
// "sec-request-1" and its verifier "ver-1".
void FakeXApi::setTokenMarkers(const QString& token, const QString& secret,
                               const QString& verifier) {
    std::lock_guard lock(mutex_);
    tokenMarker_ = token;
    secretMarker_ = secret;
    verifierMarker_ = verifier;
}

QList<FakeXApi::Request> FakeXApi::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Matches either an upload command such as "INIT" or a path such as "/2/tweets".
QList<FakeXApi::Request> FakeXApi::requestsFor(const QString& step) const {
    std::lock_guard lock(mutex_);
    QList<Request> matching;
    for (const Request& request : requests_) {
        if (request.command == step || QString::fromLatin1(request.path) == step) {
            matching.append(request);
        }
    }
    return matching;
}

void FakeXApi::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Data that arrives after the request was handled has no entry, so it is read and discarded.
void FakeXApi::onReadyRead(QTcpSocket* socket) {
    auto found = pending_.find(socket);
    if (found == pending_.end()) {
        socket->readAll();
        return;
    }
    Pending& pending = *found;
    pending.buffer += socket->readAll();
    // The head is scanned once; headEnd and length are cached so later chunks only compare the
    // body length.
    if (pending.headEnd < 0) {
        pending.headEnd = pending.buffer.indexOf("\r\n\r\n");
        if (pending.headEnd < 0) {
            if (pending.buffer.size() > MAX_HEAD_BYTES) {
                socket->abort();
            }
            return;
        }
        const QByteArray head = pending.buffer.left(pending.headEnd).toLower();
        // Searching the lower-cased head for a leading CRLF skips the request line. The 17 is the
        // length of "\r\ncontent-length:", so "Content-Length: 12" gives "12" once trimmed.
        const qsizetype at = head.indexOf("\r\ncontent-length:");
        if (at >= 0) {
            const qsizetype end = head.indexOf("\r\n", at + 2);
            pending.length = head.mid(at + 17, end < 0 ? -1 : end - at - 17).trimmed().toLongLong();
        }
        if (pending.length > MAX_BODY_BYTES) {
            socket->abort();
            return;
        }
    }
    // The body starts after the 4-byte blank line. Reading waits until the declared length has
    // arrived, and bytes beyond it are ignored.
    const qsizetype bodyStart = pending.headEnd + 4;
    if (pending.buffer.size() - bodyStart < pending.length) {
        return;
    }
    const QByteArray head = pending.buffer.left(pending.headEnd);
    // A view into the buffer: a benchmark's upload is not copied again here.
    const QByteArray buffer = std::move(pending.buffer);
    const QByteArray body = QByteArray::fromRawData(buffer.constData() + bodyStart, pending.length);
    pending_.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    handle(socket, head, body);
}

void FakeXApi::handle(QTcpSocket* socket, const QByteArray& head, const QByteArray& body) {
    Request request;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    // request.path is the decoded path without the query, and the query items are fully decoded
    // into request.query.
    const QUrl target = QUrl::fromEncoded(requestLine.value(1));
    request.path = target.path().toUtf8();
    for (const auto& [name, value] : QUrlQuery(target).queryItems(QUrl::FullyDecoded)) {
        request.query.insert(name, value);
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
        }
    }
    request.bodySize = body.size();
    const QByteArray contentType = request.headers.value("content-type");
    if (contentType.startsWith("application/x-www-form-urlencoded")) {
        request.fields = parseForm(body);
    } else if (contentType.startsWith("multipart/form-data")) {
        // Takes the boundary from the Content-Type and strips any quotes around it.
        const qsizetype at = contentType.indexOf("boundary=");
        QByteArray boundary = contentType.mid(at + 9);
        if (boundary.startsWith('"')) {
            boundary = boundary.mid(1, boundary.size() - 2);
        }
        const QByteArray delimiter = "--" + boundary;
        qsizetype position = body.indexOf(delimiter);
        while (position >= 0) {
            // Skips the delimiter and its CRLF, reads the part headers up to the blank line, and
            // takes the name from name="...".
            const qsizetype partStart = position + delimiter.size() + 2;
            const qsizetype headsEnd = body.indexOf("\r\n\r\n", partStart);
            if (headsEnd < 0) {
                break;
            }
            const QByteArray heads = body.mid(partStart, headsEnd - partStart);
            const qsizetype nameAt = heads.indexOf("name=\"");
            const QByteArray name =
                heads.mid(nameAt + 6, heads.indexOf('"', nameAt + 6) - nameAt - 6);
            // The file part comes last: its end is found from the body's end
            // rather than by scanning megabytes of segment.
            const qsizetype next =
                name == "media" ? body.lastIndexOf(delimiter) : body.indexOf(delimiter, headsEnd);
            if (next < 0 || next < headsEnd) {
                break;
            }
            const qsizetype contentStart = headsEnd + 4;
            // The content ends two bytes before the next delimiter, which drops the CRLF in front
            // of it.
            const qsizetype contentLength = next - 2 - contentStart;
            if (name == "media") {
                request.mediaSize = contentLength;
                if (keepBodies_) {
                    request.media = QByteArray(body.constData() + contentStart, contentLength);
                }
            } else {
                request.fields.insert(QString::fromUtf8(name),
                                      QString::fromUtf8(body.mid(contentStart, contentLength)));
            }
            position = next;
        }
    }
    // Upload requests are keyed by command: a GET uses the query's command, a form with media_data
    // becomes "image", and anything else uses the form's command field.
    if (request.path == "/1.1/media/upload.json") {
        request.command = request.method == "GET" ? request.query.value(QStringLiteral("command"))
                          : request.fields.contains(QStringLiteral("media_data"))
                              ? QStringLiteral("image")
                              : request.fields.value(QStringLiteral("command"));
    }
    {
        std::lock_guard lock(mutex_);
        if (keepBodies_) {
            request.body = QByteArray(body.constData(), body.size());
        }
    }
    // The Host header supplies the signed host. The expected signature is built outside the lock,
    // which is taken only for the token lookup.
    const bool valid = checkSignature(request, request.headers.value("host"));
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        request.signatureValid = valid;
        const QString step =
            request.command.isEmpty() ? QString::fromUtf8(request.path) : request.command;
        std::optional<Answer> scripted;
        // A queued answer is popped before validity is checked, so a badly signed request still
        // consumes it.
        auto queue = queued_.find(step);
        if (queue != queued_.end() && !queue->empty()) {
            scripted = queue->front();
            queue->pop_front();
        }
        if (!valid) {
            answer = unauthorized("Could not authenticate you");
        } else if (scripted) {
            answer = *scripted;
        } else {
            answer = normalAnswer(step, request);
        }
        // Records the request after the answer is chosen, with signatureValid set.
        requests_.append(request);
    }
    // Runs on this object's thread, after recording and before the response is sent.
    if (onRequest) {
        onRequest(request);
    }
    // A hanging answer sends nothing and leaves the connection open.
    if (!answer.hang) {
        respond(socket, answer);
    }
}

// Builds the signature base string as method & encoded base URI & encoded sorted parameters. The
// parameters are every oauth entry except the signature, the query items, and form fields only for
// urlencoded bodies, never multipart ones. The key is the encoded consumer secret & the encoded
// token secret, which is empty when no token is sent, as for request_token.
bool FakeXApi::checkSignature(Request& request, const QByteArray& host) {
    request.oauth = parseAuthorization(request.headers.value("authorization"));
    QString signature;
    QList<std::pair<QByteArray, QByteArray>> pairs;
    QString token;
    QString consumerKey;
    QString nonce;
    bool hasTimestamp = false;
    bool hasMethod = false;
    for (const auto& [name, value] : request.oauth) {
        if (name == QLatin1String("oauth_signature")) {
            signature = value;
            continue;
        }
        if (name == QLatin1String("oauth_token")) {
            token = value;
        } else if (name == QLatin1String("oauth_consumer_key")) {
            consumerKey = value;
        } else if (name == QLatin1String("oauth_nonce")) {
            nonce = value;
        } else if (name == QLatin1String("oauth_timestamp")) {
            // The timestamp only has to be non-empty; it is never compared with the clock.
            hasTimestamp = !value.isEmpty();
        } else if (name == QLatin1String("oauth_signature_method")) {
            hasMethod = value == QLatin1String("HMAC-SHA1");
        }
        pairs.append({enc(name), enc(value)});
    }
    for (auto it = request.query.cbegin(); it != request.query.cend(); ++it) {
        pairs.append({enc(it.key()), enc(it.value())});
    }
    if (request.headers.value("content-type").startsWith("application/x-www-form-urlencoded")) {
        for (auto it = request.fields.cbegin(); it != request.fields.cend(); ++it) {
            pairs.append({enc(it.key()), enc(it.value())});
        }
    }
    // Sorts by encoded name, then by value, so oauth_nonce comes before oauth_timestamp.
    std::sort(pairs.begin(), pairs.end());
    QByteArray normalized;
    for (const auto& [name, value] : pairs) {
        normalized += (normalized.isEmpty() ? "" : "&") + name + '=' + value;
    }
    // The scheme is always http and the host is lower-cased; any port comes from the Host header
    // as sent.
    const QByteArray baseUri = "http://" + host.toLower() + request.path;
    const QByteArray base = request.method + '&' + rfc3986(baseUri) + '&' + rfc3986(normalized);

    std::lock_guard lock(mutex_);
    QString tokenSecret;
    // A token that is not in tokens_ fails at once.
    if (!token.isEmpty()) {
        const auto found = tokens_.constFind(token);
        if (found == tokens_.constEnd()) {
            return false;
        }
        tokenSecret = found->secret;
    }
    const QByteArray key = enc(QString::fromLatin1(CONSUMER_SECRET)) + '&' + enc(tokenSecret);
    const QString expected = QString::fromLatin1(
        QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64());
    // A nonce is stored only on success, so reusing it fails only after it has passed once.
    if (consumerKey != QLatin1String(CONSUMER_KEY) || nonce.isEmpty() || !hasTimestamp ||
        !hasMethod || nonces_.contains(nonce) || signature != expected) {
        return false;
    }
    nonces_.insert(nonce);
    return true;
}

FakeXApi::Answer FakeXApi::normalAnswer(const QString& step, Request& request) {
    QMap<QString, QString> oauth;
    for (const auto& [name, value] : request.oauth) {
        oauth.insert(name, value);
    }
    // Requires oauth_callback, then stores a request token with its secret, callback and verifier
    // under counter n.
    if (step == QLatin1String("/oauth/request_token")) {
        if (!oauth.contains(QStringLiteral("oauth_callback"))) {
            return unauthorized("Callback URL not approved");
        }
        const int n = ++issued_;
        const QString token = tokenMarker_ + QStringLiteral("-request-%1").arg(n);
        tokens_.insert(token, {secretMarker_ + QStringLiteral("-request-%1").arg(n),
                               oauth.value(QStringLiteral("oauth_callback")),
                               verifierMarker_ + QStringLiteral("-%1").arg(n), false});
        return Answer{.status = 200,
                      .body = "oauth_token=" + enc(token) + "&oauth_token_secret=" +
                              enc(tokens_.value(token).secret) + "&oauth_callback_confirmed=true",
                      .contentType = "text/html; charset=utf-8"};
    }
    // The verifier must match and access tokens are refused. The request token is removed once
    // exchanged, so a second exchange fails, and user_id and screen_name are appended when set.
    if (step == QLatin1String("/oauth/access_token")) {
        const QString token = oauth.value(QStringLiteral("oauth_token"));
        const auto found = tokens_.constFind(token);
        if (found == tokens_.constEnd() || found->access ||
            oauth.value(QStringLiteral("oauth_verifier")) != found->verifier) {
            return unauthorized("Invalid or expired token");
        }
        const int n = ++issued_;
        const QString access = tokenMarker_ + QStringLiteral("-access-%1").arg(n);
        const QString secret = secretMarker_ + QStringLiteral("-access-%1").arg(n);
        tokens_.insert(access, {secret, {}, {}, true});
        tokens_.remove(token);
        QByteArray body = "oauth_token=" + enc(access) + "&oauth_token_secret=" + enc(secret);
        if (userId_) {
            body += "&user_id=" + enc(*userId_);
        }
        if (screenName_) {
            body += "&screen_name=" + enc(*screenName_);
        }
        return Answer{.status = 200, .body = body, .contentType = "text/html; charset=utf-8"};
    }
    // Returns a built-in profile unless setDetails has replaced it.
    if (step == QLatin1String("/1.1/account/verify_credentials.json")) {
        if (details_) {
            return *details_;
        }
        return json(200, R"({"id":42,"name":"Jane","screen_name":"jane",)"
                         R"("profile_image_url_https":"https://pbs.x.test/jane.png"})");
    }
    // Both take ids from one counter, so the first call gets 9001; INIT answers 202 and image
    // answers 200.
    if (step == QLatin1String("image") || step == QLatin1String("INIT")) {
        const QByteArray id = QByteArray::number(9000 + ++mediaIds_);
        return json(step == QLatin1String("INIT") ? 202 : 200,
                    R"({"media_id":)" + id + R"(,"media_id_string":")" + id + R"("})");
    }
    if (step == QLatin1String("APPEND")) {
        return Answer{204, {}};
    }
    // FINALIZE echoes the form's media_id, and STATUS echoes the query's media_id and always
    // reports success.
    if (step == QLatin1String("FINALIZE")) {
        const QByteArray id = request.fields.value(QStringLiteral("media_id")).toUtf8();
        return json(201, R"({"media_id_string":")" + id + R"("})");
    }
    if (step == QLatin1String("STATUS")) {
        const QByteArray id = request.query.value(QStringLiteral("media_id")).toUtf8();
        return json(200,
                    R"({"media_id_string":")" + id +
                        R"(","processing_info":{"state":"succeeded","progress_percent":100}})");
    }
    if (step == QLatin1String("/2/tweets")) {
        return json(201, R"({"data":{"id":"1799000000000000001","text":"posted"}})");
    }
    // Any other step gets 404.
    return json(404, R"({"title":"Not Found"})");
}

// Uses the Answer's content type, then closes the connection after the write.
void FakeXApi::respond(QTcpSocket* socket, const Answer& answer) {
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonFor(answer.status) + "\r\n";
    response += "Content-Type: " + answer.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        response += name + ": " + value + "\r\n";
    }
    response += "Connection: close\r\n\r\n";
    response += answer.body;
    socket->write(response);
    socket->disconnectFromHost();
}

}  // namespace quovex::test
