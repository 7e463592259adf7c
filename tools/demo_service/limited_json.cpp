#include "tools/demo_service/limited_json.h"

#include <string>

namespace quovex::demo {

nlohmann::ordered_json parseLimitedJson(std::string_view text, int maxDepth) {
    using Json = nlohmann::ordered_json;
    try {
        return Json::parse(text.begin(), text.end(),
                           [maxDepth](int depth, Json::parse_event_t, Json&) {
                               if (depth > maxDepth) {
                                   throw JsonInputError("nested deeper than " +
                                                        std::to_string(maxDepth) + " levels");
                               }
                               return true;
                           });
    } catch (const Json::exception& error) {
        throw JsonInputError(std::string("not JSON: ") + error.what());
    }
}

}  // namespace quovex::demo
