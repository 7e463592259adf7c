#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quovex::app {

// Lenient integer: surrounding white space, an optional sign, then decimal
// digits or "0x" and hexadecimal digits. Decimal values must fit a signed
// 64-bit integer; hexadecimal ones may use all 64 bits and then read as the
// signed value of those bits.
std::optional<qint64> parseLenientInteger(QStringView text);

// Lenient real: surrounding white space, an optional sign, a decimal number
// with optional fraction and exponent. Values that are not finite are refused.
std::optional<double> parseLenientReal(QStringView text);

// The shortest decimal that reads back as the same value; whole numbers get
// ".0" (7 gives "7.0"); exponent form from 1e21 up and below 1e-6 ("1e+21").
QString shortestRealText(double value);

}  // namespace quovex::app
