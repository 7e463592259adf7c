#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "app/services/x_api_config.h"

class QTcpServer;
class QTcpSocket;

namespace quovex::test {

// X's OAuth 1.0a, media upload and post endpoints on 127.0.0.1. Every request
// must carry a valid signature, checked by code of its own: a parameter left
// unsigned, a wrong secret or a reused nonce gets 401, as at X. Tokens are
// issued as a real flow would; answers can be scripted per step. Callable
// from its own thread (it is a plain QObject that can be moved there).
class FakeXApi : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* CONSUMER_KEY = "xvz1evFS4wEEPTGEFPHBogfake";
    static constexpr const char* CONSUMER_SECRET =
        "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBwFAKEsecret";

    struct Answer {
        int status = 200;
        QByteArray body;
        // Never answers; the connection stays open.
        bool hang = false;
        QByteArray contentType = "application/json";
        QList<std::pair<QByteArray, QByteArray>> headers = {};
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        // Decoded query parameters.
        QMap<QString, QString> query;
        // Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        // Empty unless bodies are kept.
        QByteArray body;
        qint64 bodySize = 0;
        // "INIT", "APPEND", ... for the upload endpoint; "image" for a simple upload.
        QString command;
        // Form or multipart text fields.
        QMap<QString, QString> fields;
        // The "media" part of an APPEND (kept with the body).
        QByteArray media;
        qint64 mediaSize = 0;
        bool signatureValid = false;
        // The OAuth parameters of the Authorization header, decoded, in order.
        QList<std::pair<QString, QString>> oauth;
    };

    explicit FakeXApi(QObject* parent = nullptr);
    ~FakeXApi() override;

    bool listen();
    quint16 port() const;
    QString baseUrl() const;
    // The configuration that points every host at this server.
    app::XApiConfig config(quint16 callbackPort = 8642) const;

    // Scripts the next answer of a step: a path ("/oauth/request_token",
    // "/2/tweets", ...) or an upload command ("image", "INIT", "APPEND",
    // "FINALIZE", "STATUS"). `std::nullopt` keeps the normal answer for that
    // turn, so later entries apply to later requests.
    void queue(const QString& step, std::optional<Answer> answer);

    // What the stand-in browser does for an authorisation address: the
    // callback address with the request token and a verifier, as after the
    // user agreed; invalid when the address is not this server's.
    QUrl approve(const QUrl& authorizeUrl) const;

    // An access token and its secret as a finished flow would leave them
    // (for benchmarks that post without connecting first).
    std::pair<QString, QString> issueAccessToken();

    // The access-token answer's fields (defaults: 42 and jane).
    void setAccount(std::optional<QString> userId, std::optional<QString> screenName);
    // The details answer; the default carries "name" Jane and an avatar.
    void setDetails(Answer answer);
    void setKeepBodies(bool keep);
    // The tokens this server issues are these values with a number appended.
    void setTokenMarkers(const QString& token, const QString& secret, const QString& verifier);

    // Called on the server's thread for each request, before it is answered.
    std::function<void(const Request&)> onRequest;

    QList<Request> requests() const;
    QList<Request> requestsFor(const QString& step) const;
    void clearRequests();

  private:
    struct Pending {
        QByteArray buffer;
        qsizetype headEnd = -1;
        qint64 length = 0;
    };
    struct IssuedToken {
        QString secret;
        QString callback;
        QString verifier;
        bool access = false;
    };

    void onReadyRead(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const QByteArray& head, const QByteArray& body);
    Answer normalAnswer(const QString& step, Request& request);
    bool checkSignature(Request& request, const QByteArray& host);
    void respond(QTcpSocket* socket, const Answer& answer);

    QTcpServer* server_;
    QHash<QTcpSocket*, Pending> pending_;
    mutable std::mutex mutex_;
    QHash<QString, std::deque<std::optional<Answer>>> queued_;
    QHash<QString, IssuedToken> tokens_;
    QSet<QString> nonces_;
    QList<Request> requests_;
    std::optional<QString> userId_ = QStringLiteral("42");
    std::optional<QString> screenName_ = QStringLiteral("jane");
    std::optional<Answer> details_;
    bool keepBodies_ = true;
    QString tokenMarker_ = QStringLiteral("token");
    QString secretMarker_ = QStringLiteral("secret");
    QString verifierMarker_ = QStringLiteral("verifier");
    int issued_ = 0;
    int mediaIds_ = 0;
};

}  // namespace quovex::test
