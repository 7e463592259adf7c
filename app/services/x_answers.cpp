/*
 * Reads X's answers into plain values, with no shared state between the functions. Text fields are
 * picked only when they really are strings, so a missing or mistyped field gives nothing rather
 * than an exception. processingOf turns a STATUS answer's "processing_info" into done, failed or
 * pending with a bounded wait before the next check. postIdOf, failureTextOf and accountDetailsOf
 * pick fields from the post and account answers, and parseForm decodes the form-encoded token
 * answers.
 */
#include "app/services/x_answers.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

#include "platform/json/json_parse.h"

namespace quovex::app::xanswers {

namespace {

using json::Json;
using namespace std::chrono_literals;

constexpr auto DEFAULT_CHECK_AFTER = 2s;
constexpr qint64 MIN_CHECK_AFTER_SECS = 1;
constexpr qint64 MAX_CHECK_AFTER_SECS = 60;

// A missing, non-numeric or NaN "check_after_secs" gives the 2 s default. Any other value is
// clamped to 1..60 s and rounded to milliseconds: 0.25 gives 1000 ms, 2.5 gives 2500 ms, 300 gives
// 60000 ms.
std::chrono::milliseconds checkAfter(const Json& info) {
    const Json* value = json::member(info, "check_after_secs");
    if (!value || !value->is_number()) {
        return DEFAULT_CHECK_AFTER;
    }
    const double seconds = value->get<double>();
    // std::clamp would hand NaN back unchanged, so it is caught before.
    if (std::isnan(seconds)) {
        return DEFAULT_CHECK_AFTER;
    }
    const double bounded =
        std::clamp(seconds, double(MIN_CHECK_AFTER_SECS), double(MAX_CHECK_AFTER_SECS));
    return std::chrono::milliseconds(std::llround(bounded * 1000));
}

// Gives nothing for a non-object, a missing key or a non-string value, so callers can pass any
// JSON, such as an array element, without checking its type first.
std::optional<QString> textMember(const Json& object, const char* key) {
    const Json* value = object.is_object() ? json::member(object, key) : nullptr;
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return json::fromUtf8(value->get<std::string>());
}

}  // namespace

Json parse(const QByteArray& body) {
    return platform::parseJson<Json>(platform::bytesOf(body));
}

std::optional<QString> mediaIdOf(const Json& answer) {
    return textMember(answer, "media_id_string");
}

// No "processing_info", or "succeeded", means done. "failed" carries the "error" member dumped as
// JSON text, or "null" when it is absent. Any other state, including none at all, counts as
// pending.
Processing processingOf(const Json& status) {
    const Json* info = status.is_object() ? json::member(status, "processing_info") : nullptr;
    if (!info || !info->is_object()) {
        return {};
    }
    const std::optional<QString> state = json::optionalString(*info, "state");
    if (state == QLatin1String("succeeded")) {
        return {};
    }
    if (state == QLatin1String("failed")) {
        const Json* error = json::member(*info, "error");
        return {.state = Processing::State::failed,
                .error = error ? json::fromUtf8(error->dump()) : QStringLiteral("null")};
    }
    return {.state = Processing::State::pending, .checkAfter = checkAfter(*info)};
}

std::optional<QString> postIdOf(const Json& answer) {
    const Json* data = answer.is_object() ? json::member(answer, "data") : nullptr;
    std::optional<QString> id = data ? textMember(*data, "id") : std::nullopt;
    // An empty id counts as no id at all.
    if (id && id->isEmpty()) {
        return std::nullopt;
    }
    return id;
}

QString failureTextOf(const Json& answer) {
    if (answer.is_object()) {
        // Order of preference: "detail", then "title", then the first "errors" entry's "message",
        // then the fixed text. A field that is not a string is skipped.
        for (const char* key : {"detail", "title"}) {
            if (std::optional<QString> text = textMember(answer, key)) {
                return *text;
            }
        }
        const Json* errors = json::member(answer, "errors");
        if (errors && errors->is_array() && !errors->empty()) {
            if (std::optional<QString> message = textMember(errors->front(), "message")) {
                return *message;
            }
        }
    }
    return QStringLiteral("Failed to post to Twitter");
}

QMap<QString, QString> parseForm(const QByteArray& body) {
    QMap<QString, QString> answer;
    const QUrlQuery query(QString::fromUtf8(body));
    // QMap::insert replaces, so for a repeated name the last value wins.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        answer.insert(name, value);
    }
    return answer;
}

Json accountDetailsAnswer(const QByteArray& body) {
    Json details = parse(body);
    json::requireObject(details, "account details");
    return details;
}

AccountDetails accountDetailsOf(const Json& details) {
    return {json::optionalString(details, "name"),
            json::optionalString(details, "profile_image_url_https")};
}

}  // namespace quovex::app::xanswers
