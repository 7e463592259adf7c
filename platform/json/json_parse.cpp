/*
 * Implements the single-pass nesting check run before each parse, and the log-safe text of a JSON
 * failure.
 */
#include "platform/json/json_parse.h"

#include <string>

namespace quovex::platform {

JsonDepthError::JsonDepthError(int maxDepth)
    : std::runtime_error("JSON nested deeper than " + std::to_string(maxDepth) + " levels") {}

// Counts brackets outside strings: with maxDepth 2, "[[[1]]]" throws at the third '[', while
// "[\"[[[\"]" passes because the brackets inside the string are skipped.
void requireBoundedJsonDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Jumps over the escaped character, so \" inside a string does not end it.
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maxDepth) {
                    throw JsonDepthError(maxDepth);
                }
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
}

std::string jsonFailureText(const std::exception& error) {
    // A parse error is reported by byte offset only, e.g. "JSON parse error at byte 17"; other
    // exceptions use their what().
    if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
        return "JSON parse error at byte " + std::to_string(parse->byte);
    }
    return error.what();
}

}  // namespace quovex::platform
