#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace quovex::app {

// (name, value) pairs, in the order they were given.
using OAuthParameters = QList<std::pair<QString, QString>>;

// RFC 3986 percent-encoding of the text's UTF-8 bytes (unreserved kept).
QString percentEncode(const QString& text);

// 16 secure random bytes in URL-safe Base64, letters and digits only.
QString generateNonce();

// The signature base string: method, URL and parameter string (RFC 5849 3.4.1).
QByteArray oauth1BaseString(const QByteArray& method, const QUrl& url,
                            const OAuthParameters& parameters);

// The HMAC-SHA1 signature (RFC 5849 section 3.4) of a request over exactly
// `parameters`; `url`'s query and fragment are not part of it.
QString oauth1Signature(const QByteArray& method, const QUrl& url,
                        const OAuthParameters& parameters, const QString& consumerSecret,
                        const QString& tokenSecret);

// "OAuth " and the parameters as name="value", in their order.
QByteArray oauth1Header(const OAuthParameters& parameters);

// Signs every request to X with the application's consumer credentials. Each
// request gets a new nonce and timestamp; both sources can be replaced.
class OAuth1Signer {
  public:
    using NonceSource = std::function<QString()>;
    // Whole seconds since the Unix epoch.
    using TimeSource = std::function<qint64()>;

    struct Request {
        QByteArray method;
        QUrl url;
        std::optional<QString> callback;
        std::optional<QString> token;
        std::optional<QString> verifier;
        QString tokenSecret;
        // Form or query parameters that are signed but not sent in the header.
        OAuthParameters signedExtras;
    };

    OAuth1Signer(QString consumerKey, QString consumerSecret, NonceSource nonces = generateNonce,
                 TimeSource seconds = {});

    // The OAuth parameters in header order, `oauth_signature` last.
    OAuthParameters sign(const Request& request) const;
    // The "Authorization" header value of `request`.
    QByteArray authorization(const Request& request) const;

  private:
    QString consumerKey_;
    QString consumerSecret_;
    NonceSource nonces_;
    TimeSource seconds_;
};

}  // namespace quovex::app
