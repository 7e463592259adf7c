/*
 * Parses integers and reals from loosely formatted text and prints doubles in a fixed shortest
 * form. Both parsers trim the text and accept a sign. They return nullopt instead of throwing
 * whenever any character is left unread. shortestRealText takes the shortest round-trip digits
 * from std::to_chars and places the decimal point itself.
 */
#include "app/core/utils/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace quovex::app {

namespace {

bool isDecimalDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Returns -1 for anything that is not a hexadecimal digit; OR-ing with 0x20 folds "A"–"F" onto
// "a"–"f".
int hexValue(QChar c) {
    if (isDecimalDigit(c)) {
        return c.unicode() - '0';
    }
    const char16_t lower = c.unicode() | 0x20;
    if (lower >= u'a' && lower <= u'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::optional<qint64> parseLenientInteger(QStringView text) {
    QStringView s = text.trimmed();
    bool negative = false;
    // A lone sign leaves s empty and is refused just below.
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    if (s.isEmpty()) {
        return std::nullopt;
    }

    std::uint64_t value = 0;
    // At least one character must follow "0x". "0x" alone falls through to the decimal loop and
    // fails on the "x".
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        for (const QChar c : s.mid(2)) {
            const int digit = hexValue(c);
            // Refusing once value exceeds max >> 4 keeps the next shift within 64 bits, so at most
            // 16 significant hex digits are read.
            if (digit < 0 || value > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
                return std::nullopt;
            }
            value = (value << 4) | std::uint64_t(digit);
        }
        // Negation wraps modulo 2^64, so "0xFFFFFFFFFFFFFFFF" gives -1, and so does "-0x1".
        const std::uint64_t bits = negative ? 0 - value : value;
        return static_cast<qint64>(bits);
    }

    // The magnitude may reach 2^63 so that -9223372036854775808 parses. The check before each step
    // keeps value * 10 + digit at or below that limit.
    constexpr std::uint64_t kMaxMagnitude = std::uint64_t(1) << 63;
    for (const QChar c : s) {
        if (!isDecimalDigit(c)) {
            return std::nullopt;
        }
        const std::uint64_t digit = std::uint64_t(c.unicode() - '0');
        if (value > (kMaxMagnitude - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    // A magnitude of 2^63 fits only as a negative number.
    if (!negative && value == kMaxMagnitude) {
        return std::nullopt;
    }
    return negative ? static_cast<qint64>(0 - value) : static_cast<qint64>(value);
}

std::optional<double> parseLenientReal(QStringView text) {
    QStringView s = text.trimmed();
    // The plus is dropped here because std::from_chars does not accept a leading "+".
    if (!s.isEmpty() && s.front() == u'+') {
        s = s.mid(1);
    }
    // Only plain decimal text is accepted: no hexadecimal, "inf" or "nan".
    qsizetype i = s.startsWith(u'-') ? 1 : 0;
    qsizetype mantissaDigits = 0;
    while (i < s.size() && isDecimalDigit(s[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && isDecimalDigit(s[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    // Digits may stand on just one side of the point: ".5" and "5." pass, but "." does not.
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            ++i;
        }
        qsizetype exponentDigits = 0;
        while (i < s.size() && isDecimalDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        // An "e" needs digits after its optional sign, so "1e" and "1e+" are refused.
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    const std::string ascii = s.toLatin1().toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // Texts that overflow, such as "1e400", are refused here rather than returned as infinity.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

QString shortestRealText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    // Zero keeps its sign: -0.0 prints as "-0.0".
    if (value == 0) {
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    }

    char buffer[64];
    // Without a precision, scientific to_chars gives the shortest digits that read back as the
    // same double, for example "1.2345e+02" for 123.45. The sign is added separately.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto ePos = scientific.find('e');
    std::string digits = scientific.substr(0, ePos);
    if (digits.size() > 1) {
        digits.erase(1, 1);  // the decimal point
    }
    // stoi reads exponent texts such as "+02" and "-07".
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    const int k = int(digits.size());
    // k is the number of significant digits and n the number of them before the point: 123.45 has
    // digits "12345", k = 5 and n = 3.
    const int n = exponent + 1;  // position of the decimal point

    std::string out = value < 0 ? "-" : "";
    // Whole numbers below 1e21 are padded with zeros. 7 has k = n = 1 and prints "7.0"; 1500 has
    // digits "15", gets two zeros and prints "1500.0".
    if (k <= n && n <= 21) {
        out += digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(size_t(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1) {
            out += "." + digits.substr(1);
        }
        out += exponent >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(exponent));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

}  // namespace quovex::app
