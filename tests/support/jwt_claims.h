#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace quovex::test {

// The claims of a JSON Web Token's payload (an empty object when it does not decode).
nlohmann::json jwtClaims(const QString& token);
// Its "exp" claim in seconds since the epoch, or 0.
qint64 jwtExpiry(const QString& token);

}  // namespace quovex::test
