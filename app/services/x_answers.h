#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

#include "app/core/utils/json_fields.h"

// What X answers, read: the media upload's and the post's JSON, the OAuth
// token steps' forms and the account details. Pure functions of the answer,
// fit for a worker thread; none throws but where it says so.
namespace quovex::app::xanswers {

// The answer as JSON; throws the parser's error for anything else.
json::Json parse(const QByteArray& body);

// "media_id_string" of an upload INIT (or simple upload) answer.
std::optional<QString> mediaIdOf(const json::Json& answer);

// Where a STATUS answer's "processing_info" leaves the upload.
struct Processing {
    enum class State { done, failed, pending };
    State state = State::done;
    // Before the next check, while pending: "check_after_secs" within 1..60 s.
    std::chrono::milliseconds checkAfter{2000};
    // X's "error" as JSON text, when failed.
    QString error;
};
// Throws when "state" is there but not a text.
Processing processingOf(const json::Json& status);

// The new post's id ("data"."id"), none when missing or empty.
std::optional<QString> postIdOf(const json::Json& answer);
// X's own words for a failed post, or a general text.
QString failureTextOf(const json::Json& answer);

// name=value pairs separated by "&", percent-decoded (the token steps' answers).
QMap<QString, QString> parseForm(const QByteArray& body);

// The account details answer; throws unless it is a JSON object.
json::Json accountDetailsAnswer(const QByteArray& body);
// Its name and picture; throws when either is there but not a text.
struct AccountDetails {
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
};
AccountDetails accountDetailsOf(const json::Json& details);

}  // namespace quovex::app::xanswers
