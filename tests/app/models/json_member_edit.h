#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace quovex::test {

// The object with one member replaced by the value of a JSON text, or
// removed when the text is empty: one row of a table of bad stored objects.
inline nlohmann::ordered_json withMember(nlohmann::ordered_json object, const QString& key,
                                         const QString& jsonText) {
    if (jsonText.isEmpty()) {
        object.erase(key.toStdString());
    } else {
        object[key.toStdString()] = nlohmann::ordered_json::parse(jsonText.toStdString());
    }
    return object;
}

}  // namespace quovex::test
