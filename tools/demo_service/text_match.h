#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quovex::demo {

// ASCII letter case is ignored; an empty needle is contained everywhere.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// A text of decimal digits only (no sign, no blanks) that fits a size.
std::optional<std::size_t> decimalValue(std::string_view text);

}  // namespace quovex::demo
