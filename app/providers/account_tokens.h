#pragma once

#include <QString>

#include <optional>

namespace quovex::app {

// Connected accounts are kept as JSON text. Their token keys ("accessToken",
// "accessTokenSecret", "refreshToken") never go to the preference file: they
// are packed into one secure-store entry as a JSON object of those keys.
struct SplitAccount {
    // The account JSON without its token keys (the text unchanged when it has none).
    QString preferenceJson;
    // The token keys the account carried, with their values; none when it carried none.
    std::optional<QString> secureTokens;
};

SplitAccount splitAccountTokens(const QString& accountJson);

// Whether a stored account JSON still carries its access token, as earlier
// versions stored it.
bool carriesAccessToken(const QString& storedJson);

// The stored JSON with the token keys of a secure entry put back where the
// account record has them (before "expiresAt" and "connectedAt"); the stored
// JSON unchanged when either text is not a JSON object.
QString mergeAccountTokens(const QString& storedJson, const QString& secureTokens);

// The secure-store entry that holds the tokens of the account stored under `preferenceKey`.
QString accountTokenEntryName(const QString& preferenceKey);

}  // namespace quovex::app
