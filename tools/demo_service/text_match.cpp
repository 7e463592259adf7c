/*
 * Provides ASCII case-insensitive matching and strict decimal parsing. Case folding uses
 * std::tolower on unsigned char values, so bytes above 127 are never passed as negative values.
 */
#include "tools/demo_service/text_match.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quovex::demo {

namespace {
bool sameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}
}  // namespace

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       sameLetter) != haystack.end() ||
           needle.empty();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameLetter);
}

std::optional<std::size_t> decimalValue(std::string_view text) {
    // The digit check rejects signs, blanks and trailing text up front. from_chars then reports
    // overflow, e.g. "18446744073709551616" with a 64-bit size_t yields nullopt.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace quovex::demo
