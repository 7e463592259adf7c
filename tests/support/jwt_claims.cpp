/*
 * Decodes the payload of a JSON Web Token for tests without checking any signature, and reads its
 * expiry from that payload.
 */
#include "tests/support/jwt_claims.h"

#include <QByteArray>
#include <QStringList>

namespace quovex::test {

nlohmann::json jwtClaims(const QString& token) {
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3) {
        return nlohmann::json::object();
    }
    const QByteArray payload = QByteArray::fromBase64(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Parsing without exceptions yields a discarded value on bad JSON, which the object check
    // below turns into an empty object.
    const auto claims = nlohmann::json::parse(payload.toStdString(), nullptr, false);
    return claims.is_object() ? claims : nlohmann::json::object();
}

qint64 jwtExpiry(const QString& token) {
    const auto claims = jwtClaims(token);
    const auto exp = claims.find("exp");
    return exp != claims.end() && exp->is_number() ? exp->get<qint64>() : 0;
}

}  // namespace quovex::test
