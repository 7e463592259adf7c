/*
 * Reads typed members out of nlohmann ordered JSON objects and builds JSON values from Qt types.
 * Each public reader first asks member() for the value, so a missing key and an explicit null are
 * treated alike. Required readers then go through present(), which turns that absence into an
 * error, and hand the value to a private converter that checks its JSON type. Every failure is a
 * JsonFormatError whose message starts with the quoted key, for example "\"color\" must be an
 * integer". The writers at the end produce the forms the readers accept: UTF-8 strings, string
 * arrays, unsigned ARGB integers and ISO 8601 texts.
 */
#include "app/core/utils/json_fields.h"

#include <limits>

namespace quovex::app::json {

namespace {

// Builds the message as the quoted key, a space and the problem; [[noreturn]] lets callers skip a
// return after the call.
[[noreturn]] void fail(const char* key, const char* problem) {
    throw JsonFormatError(std::string("\"") + key + "\" " + problem);
}

// A key that is present but null also reports "is missing", because member() treats null as
// absent.
const Json& present(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) {
        fail(key, "is missing");
    }
    return *value;
}

// nlohmann stores non-negative integers as unsigned, so they are checked first: 2^63 and above do
// not fit qint64 and are refused. Floating values such as 1.0 fail the integer check even when
// they are whole.
qint64 integerValue(const Json& value, const char* key) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) {
            fail(key, "is out of range");
        }
        return qint64(u);
    }
    if (!value.is_number_integer()) {
        fail(key, "must be an integer");
    }
    return value.get<std::int64_t>();
}

QString stringValue(const Json& value, const char* key) {
    if (!value.is_string()) {
        fail(key, "must be a string");
    }
    return fromUtf8(value.get_ref<const std::string&>());
}

QStringList stringListValue(const Json& value, const char* key) {
    if (!value.is_array()) {
        fail(key, "must be an array of strings");
    }
    QStringList texts;
    texts.reserve(qsizetype(value.size()));
    for (const Json& element : value) {
        // One non-string element fails the whole list with the same message, so a partial list is
        // never returned.
        if (!element.is_string()) {
            fail(key, "must be an array of strings");
        }
        texts.append(fromUtf8(element.get_ref<const std::string&>()));
    }
    return texts;
}

// The text is read first, so a non-string gets the string error. Only a string that
// DateTime::tryParse refuses gets the date-time error, with the offending text appended.
DateTime dateTimeValue(const Json& value, const char* key) {
    const QString text = stringValue(value, key);
    const auto time = DateTime::tryParse(text);
    if (!time) {
        fail(key, ("is not a valid date-time: " + utf8(text)).c_str());
    }
    return *time;
}

}  // namespace

// Copies with the explicit size, so embedded NUL characters are kept in the result.
std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void requireObject(const Json& value, const char* what) {
    if (!value.is_object()) {
        throw JsonFormatError(std::string(what) + " must be a JSON object");
    }
}

// Returns a pointer into object, so it is valid only while object is alive and unchanged.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

QString requiredString(const Json& object, const char* key) {
    return stringValue(present(object, key), key);
}

std::optional<QString> optionalString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value ? std::optional(stringValue(*value, key)) : std::nullopt;
}

qint64 requiredInteger(const Json& object, const char* key) {
    return integerValue(present(object, key), key);
}

std::optional<qint64> optionalInteger(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value ? std::optional(integerValue(*value, key)) : std::nullopt;
}

// The range is checked on the qint64, so 3000000000 is reported as out of range instead of
// wrapping to a negative int.
std::optional<int> optionalInt(const Json& object, const char* key) {
    const std::optional<qint64> value = optionalInteger(object, key);
    if (value &&
        (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())) {
        fail(key, "is out of range");
    }
    return value ? std::optional(int(*value)) : std::nullopt;
}

// is_number admits integers too, so an integer 3 comes back as 3.0.
std::optional<double> optionalNumber(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        fail(key, "must be a number");
    }
    return value->get<double>();
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        fail(key, "must be a boolean");
    }
    return value->get<bool>();
}

QStringList requiredStringList(const Json& object, const char* key) {
    return stringListValue(present(object, key), key);
}

std::optional<QStringList> optionalStringList(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value ? std::optional(stringListValue(*value, key)) : std::nullopt;
}

// Only the low 32 bits are kept. A negative value such as -1 therefore reads as 0xFFFFFFFF, opaque
// white, while argbValue writes the same colour as 4294967295.
QColor requiredArgbColor(const Json& object, const char* key) {
    const qint64 value = requiredInteger(object, key);
    return QColor::fromRgba(QRgb(quint32(value & 0xFFFFFFFF)));
}

DateTime requiredDateTime(const Json& object, const char* key) {
    return dateTimeValue(present(object, key), key);
}

std::optional<DateTime> optionalDateTime(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value ? std::optional(dateTimeValue(*value, key)) : std::nullopt;
}

// A missing text is written as an explicit null, which member() reads back as absent.
Json orNull(const std::optional<QString>& text) {
    return text ? Json(utf8(*text)) : Json(nullptr);
}

Json stringArray(const QStringList& texts) {
    Json array = Json::array();
    for (const QString& text : texts) {
        array.push_back(utf8(text));
    }
    return array;
}

// Writes the unsigned 32-bit form, so an opaque colour gives a value of at least 0xFF000000, which
// requiredArgbColor reads back unchanged.
Json argbValue(const QColor& color) {
    return Json(std::uint32_t(color.rgba()));
}

// Overloads the private reader of the same name. This one writes, formatting through
// DateTime::toIso8601String in the ISO 8601 form the readers expect.
Json dateTimeValue(const DateTime& time) {
    return Json(utf8(time.toIso8601String()));
}

Json dateTimeOrNull(const std::optional<DateTime>& time) {
    return time ? dateTimeValue(*time) : Json(nullptr);
}

}  // namespace quovex::app::json
