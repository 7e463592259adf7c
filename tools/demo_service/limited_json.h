#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

namespace quovex::demo {

// Outside JSON that is not acceptable: malformed, bad UTF-8 or nested too deep.
class JsonInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses `text`, refusing nesting deeper than `maxDepth` before it can
// exhaust the stack of the recursive copies that nlohmann makes.
nlohmann::ordered_json parseLimitedJson(std::string_view text, int maxDepth);

}  // namespace quovex::demo
