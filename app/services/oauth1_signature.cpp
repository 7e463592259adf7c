/*
 * Implements OAuth 1.0a HMAC-SHA1 request signing. The free functions build the pieces in order.
 * Names and values are percent-encoded and sorted into the parameter string. That string is joined
 * with the method and the normalised URL into the base string, which is then HMAC'd with the
 * encoded consumer and token secrets. OAuth1Signer fills in the protocol parameters for a request,
 * using a fresh nonce and timestamp from replaceable sources. It signs them together with any
 * extra form or query parameters and appends the signature, so the list can be rendered as an
 * Authorization header.
 */
#include "app/services/oauth1_signature.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace quovex::app {

namespace {

QByteArray encoded(const QString& text) {
    // QUrl::toPercentEncoding encodes the UTF-8 bytes and keeps only the RFC 3986 unreserved
    // characters, as RFC 5849 requires for every signed part.
    return QUrl::toPercentEncoding(text);
}

// Scheme and host in lower case, no default port, no query (RFC 5849 3.4.1.2).
QByteArray baseStringUri(const QUrl& url) {
    QUrl base = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    const QString scheme = base.scheme().toLower();
    // Only the scheme's own default port is dropped; for example, https on 8443 keeps its port.
    if ((scheme == QLatin1String("https") && base.port() == 443) ||
        (scheme == QLatin1String("http") && base.port() == 80)) {
        base.setPort(-1);
    }
    // An empty path becomes "/", so a bare host signs the same as the host followed by a slash.
    if (base.path().isEmpty()) {
        base.setPath(QStringLiteral("/"));
    }
    return base.toEncoded();
}

qint64 secondsNow() {
    return QDateTime::currentSecsSinceEpoch();
}

}  // namespace

QString percentEncode(const QString& text) {
    return QString::fromLatin1(encoded(text));
}

QString generateNonce() {
    std::array<quint32, 4> words{};
    // Four 32-bit words supply the 16 random bytes from the system generator.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    QString nonce = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
    // Base64 yields ASCII only, so this keeps exactly the letters and digits.
    nonce.removeIf([](QChar c) { return !c.isLetterOrNumber(); });
    // 16 bytes encode to 22 Base64 characters plus "==" padding. The padding and any '-' or '_'
    // are removed, so the nonce is at most 22 characters.
    return nonce;
}

QByteArray oauth1BaseString(const QByteArray& method, const QUrl& url,
                            const OAuthParameters& parameters) {
    // Names and values are encoded before sorting. Sorting the pairs orders them by name and then
    // by value, so duplicate names still get a fixed order.
    QList<std::pair<QByteArray, QByteArray>> pairs;
    pairs.reserve(parameters.size());
    for (const auto& [name, value] : parameters) {
        pairs.append({encoded(name), encoded(value)});
    }
    std::sort(pairs.begin(), pairs.end());
    QByteArray parameterString;
    for (const auto& [name, value] : pairs) {
        if (!parameterString.isEmpty()) {
            parameterString += '&';
        }
        parameterString += name + '=' + value;
    }
    // Each of the three parts is encoded again as a whole, so the '&' and '=' inside the parameter
    // string appear as %26 and %3D.
    return method.toUpper() + '&' + QUrl::toPercentEncoding(baseStringUri(url)) + '&' +
           QUrl::toPercentEncoding(parameterString);
}

QString oauth1Signature(const QByteArray& method, const QUrl& url,
                        const OAuthParameters& parameters, const QString& consumerSecret,
                        const QString& tokenSecret) {
    const QByteArray base = oauth1BaseString(method, url, parameters);
    // With no token secret, the key still ends in '&'.
    const QByteArray key = encoded(consumerSecret) + '&' + encoded(tokenSecret);
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64());
}

QByteArray oauth1Header(const OAuthParameters& parameters) {
    QByteArray header = "OAuth ";
    // Parameters keep the order given. Quotes inside values need no escaping because encoding
    // turns them into %22.
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        if (i > 0) {
            header += ", ";
        }
        header += encoded(parameters[i].first) + "=\"" + encoded(parameters[i].second) + '"';
    }
    return header;
}

OAuth1Signer::OAuth1Signer(QString consumerKey, QString consumerSecret, NonceSource nonces,
                           TimeSource seconds)
    : consumerKey_(std::move(consumerKey)),
      consumerSecret_(std::move(consumerSecret)),
      nonces_(nonces ? std::move(nonces) : NonceSource(generateNonce)),
      seconds_(seconds ? std::move(seconds) : TimeSource(secondsNow)) {}

OAuthParameters OAuth1Signer::sign(const Request& request) const {
    OAuthParameters oauth;
    // Parameters are appended in name order so the header reads that way. The signature does not
    // depend on this order, because the base string sorts them.
    if (request.callback) {
        oauth.append({QStringLiteral("oauth_callback"), *request.callback});
    }
    oauth.append({QStringLiteral("oauth_consumer_key"), consumerKey_});
    oauth.append({QStringLiteral("oauth_nonce"), nonces_()});
    oauth.append({QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")});
    oauth.append({QStringLiteral("oauth_timestamp"), QString::number(seconds_())});
    if (request.token) {
        oauth.append({QStringLiteral("oauth_token"), *request.token});
    }
    if (request.verifier) {
        oauth.append({QStringLiteral("oauth_verifier"), *request.verifier});
    }
    oauth.append({QStringLiteral("oauth_version"), QStringLiteral("1.0")});
    // signedExtras take part only in the signature and are not added to the returned list.
    const QString signature =
        oauth1Signature(request.method, request.url, oauth + request.signedExtras, consumerSecret_,
                        request.tokenSecret);
    // Appended after signing, so the signature never covers itself.
    oauth.append({QStringLiteral("oauth_signature"), signature});
    return oauth;
}

QByteArray OAuth1Signer::authorization(const Request& request) const {
    return oauth1Header(sign(request));
}

}  // namespace quovex::app
