/*
 * Splits an account's JSON object into its token keys and the rest, and merges stored tokens back.
 * The split, check and merge functions parse their text with parseObject and treat text that is
 * not a JSON object as carrying no tokens: split and merge return their input unchanged, and the
 * check answers false. Keys are classified against TOKEN_KEYS, and the merge uses
 * KEYS_AFTER_TOKENS to decide where restored tokens go.
 */
#include "app/providers/account_tokens.h"

#include <array>

#include "app/core/utils/json_fields.h"
#include "platform/json/json_parse.h"

namespace quovex::app {

namespace {

using json::Json;

constexpr std::array<const char*, 3> TOKEN_KEYS{"accessToken", "accessTokenSecret", "refreshToken"};
// The keys the account record places after its tokens.
constexpr std::array<const char*, 2> KEYS_AFTER_TOKENS{"expiresAt", "connectedAt"};

// The JSON object of a text, or nothing when it is not one.
std::optional<Json> parseObject(const QString& text) {
    // A parse failure comes back as a discarded value, which is not an object, so it gets the same
    // empty result as an array, string or number.
    Json value = platform::parseJsonOrDiscarded<Json>(json::utf8(text));
    if (!value.is_object()) {
        return std::nullopt;
    }
    return value;
}

QString textOf(const Json& value) {
    return json::fromUtf8(value.dump());
}

bool isTokenKey(const std::string& key) {
    for (const char* token : TOKEN_KEYS) {
        if (key == token) {
            return true;
        }
    }
    return false;
}

bool comesAfterTokens(const std::string& key) {
    for (const char* after : KEYS_AFTER_TOKENS) {
        if (key == after) {
            return true;
        }
    }
    return false;
}

}  // namespace

SplitAccount splitAccountTokens(const QString& accountJson) {
    std::optional<Json> account = parseObject(accountJson);
    if (!account) {
        return {accountJson, std::nullopt};
    }
    Json rest = Json::object();
    Json tokens = Json::object();
    // Each key goes to exactly one side: for {"id":"a","accessToken":"t"}, rest is {"id":"a"} and
    // tokens is {"accessToken":"t"}.
    for (auto it = account->begin(); it != account->end(); ++it) {
        (isTokenKey(it.key()) ? tokens : rest)[it.key()] = it.value();
    }
    // With no token key, the original text is returned rather than a re-serialised copy, and there
    // is no secure entry.
    if (tokens.empty()) {
        return {accountJson, std::nullopt};
    }
    return {textOf(rest), textOf(tokens)};
}

bool carriesAccessToken(const QString& storedJson) {
    std::optional<Json> account = parseObject(storedJson);
    return account && account->contains("accessToken");
}

QString mergeAccountTokens(const QString& storedJson, const QString& secureTokens) {
    std::optional<Json> stored = parseObject(storedJson);
    std::optional<Json> tokens = parseObject(secureTokens);
    if (!stored || !tokens) {
        return storedJson;
    }
    Json missing = Json::object();
    for (const char* key : TOKEN_KEYS) {
        auto it = tokens->find(key);
        // A key is restored only when the secure entry holds it as a string or null and the stored
        // JSON lacks it, so a value already in the stored JSON wins.
        if (it != tokens->end() && (it->is_string() || it->is_null()) && !stored->contains(key)) {
            missing[key] = *it;
        }
    }
    if (missing.empty()) {
        return storedJson;
    }
    Json merged = Json::object();
    bool inserted = false;
    auto insertTokens = [&] {
        for (auto it = missing.begin(); it != missing.end(); ++it) {
            merged[it.key()] = it.value();
        }
        inserted = true;
    };
    // Tokens go in just before the first expiresAt or connectedAt met while walking the stored
    // keys, or at the end when neither is present.
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (!inserted && comesAfterTokens(it.key())) {
            insertTokens();
        }
        merged[it.key()] = it.value();
    }
    if (!inserted) {
        insertTokens();
    }
    return textOf(merged);
}

QString accountTokenEntryName(const QString& preferenceKey) {
    return preferenceKey;
}

}  // namespace quovex::app
