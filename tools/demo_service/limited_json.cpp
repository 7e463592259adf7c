#include "tools/demo_service/limited_json.h"

#include <string>

namespace quovex::demo {

namespace {

// The deepest nesting of containers in `text`, brackets inside strings not
// counted. Malformed text may count wrong; the parser refuses it anyway. (The
// application's own check is in a library this service does not link.)
bool nestedDeeperThan(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

nlohmann::ordered_json parseLimitedJson(std::string_view text, int maxDepth) {
    using Json = nlohmann::ordered_json;
    // Checked beforehand rather than from a parser callback: with a callback
    // nlohmann scans each container's elements again as every one of them
    // ends, which made a tenant of 100,000 items take most of a minute.
    if (nestedDeeperThan(text, maxDepth)) {
        throw JsonInputError("nested deeper than " + std::to_string(maxDepth) + " levels");
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        throw JsonInputError(std::string("not JSON: ") + error.what());
    }
}

}  // namespace quovex::demo
