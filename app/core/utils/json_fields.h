#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

#include "app/core/utils/date_time.h"

// Typed reading and writing of the members of our JSON documents. A member
// that is missing or null is absent; a required member must be present and of
// its type, else JsonFormatError names the key.
namespace quovex::app::json {

using Json = nlohmann::ordered_json;

class JsonFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string utf8(const QString& text);
QString fromUtf8(const std::string& text);

// Throws unless value is a JSON object; what names it in the message.
void requireObject(const Json& value, const char* what);

// The member's value, or nullptr when it is missing or null.
const Json* member(const Json& object, const char* key);

QString requiredString(const Json& object, const char* key);
std::optional<QString> optionalString(const Json& object, const char* key);
qint64 requiredInteger(const Json& object, const char* key);
std::optional<qint64> optionalInteger(const Json& object, const char* key);
// As optionalInteger; one that does not fit an int is an error too.
std::optional<int> optionalInt(const Json& object, const char* key);
std::optional<double> optionalNumber(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);
QStringList requiredStringList(const Json& object, const char* key);
std::optional<QStringList> optionalStringList(const Json& object, const char* key);
// A 32-bit ARGB integer (0xAARRGGBB).
QColor requiredArgbColor(const Json& object, const char* key);
// An ISO 8601 text; one that does not parse is an error.
DateTime requiredDateTime(const Json& object, const char* key);
std::optional<DateTime> optionalDateTime(const Json& object, const char* key);

Json orNull(const std::optional<QString>& text);
Json stringArray(const QStringList& texts);
Json argbValue(const QColor& color);
Json dateTimeValue(const DateTime& time);
Json dateTimeOrNull(const std::optional<DateTime>& time);

}  // namespace quovex::app::json
