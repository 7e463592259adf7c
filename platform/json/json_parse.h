#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

// The one way outside JSON (files, answers, stored texts) is decoded. The
// library copies, compares and prints values recursively, so a document nested
// a few thousand levels deep would overflow the stack later; such a document
// is refused here, as a decoding failure.
namespace quovex::platform {

// Far above any document of ours or of the services we talk to.
inline constexpr int MAX_JSON_DEPTH = 256;

class JsonDepthError : public std::runtime_error {
  public:
    explicit JsonDepthError(int maxDepth = MAX_JSON_DEPTH);
};

// Throws JsonDepthError when arrays and objects nest deeper than `maxDepth`;
// a text that is not JSON may pass (parsing then refuses it). Checked before
// parsing rather than from a parser callback, with which nlohmann scans each
// container again as every one of its elements ends.
void requireBoundedJsonDepth(std::string_view text, int maxDepth = MAX_JSON_DEPTH);

// Throws JsonDepthError, or the library's parse error for text that is not
// JSON (including bad UTF-8).
template <class Json = nlohmann::ordered_json>
Json parseJson(std::string_view text) {
    requireBoundedJsonDepth(text);
    return Json::parse(text);
}

// As parseJson, but a value that is_discarded() instead of any failure.
template <class Json = nlohmann::ordered_json>
Json parseJsonOrDiscarded(std::string_view text) {
    try {
        requireBoundedJsonDepth(text);
    } catch (const JsonDepthError&) {
        return Json(Json::value_t::discarded);
    }
    return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// The failure's text for a log or a message: a parse error by its byte
// position only, since the library's own message quotes the text around it
// (which may be a credential); other errors by their what().
std::string jsonFailureText(const std::exception& error);

inline std::string_view bytesOf(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

}  // namespace quovex::platform
