/*
 * Implements the copy-with-changes edit and the JSON round trip of Playlist. copyWith copies the
 * fields, replaces only those given in Changes and always stamps a new updatedAt. fromJson reads
 * the fields back and decodes each item through MediaItem::fromJson.
 */
#include "app/models/playlist.h"

namespace quovex::app {

using json::Json;

Playlist Playlist::copyWith(Changes changes) const {
    Fields next = f_;
    if (changes.name) {
        next.name = std::move(*changes.name);
    }
    if (changes.itemCount) {
        next.itemCount = *changes.itemCount;
    }
    if (changes.color) {
        next.color = *changes.color;
    }
    if (changes.items) {
        next.items = std::move(*changes.items);
    }
    // Every copy counts as an edit: with no time given, updatedAt becomes the current time.
    next.updatedAt = changes.updatedAt ? *changes.updatedAt : DateTime::now();
    return Playlist(std::move(next));
}

Json Playlist::toJson() const {
    Json items = Json::array();
    for (const MediaItem& item : f_.items) {
        items.push_back(item.toJson());
    }
    Json object = Json::object();
    object["id"] = json::utf8(f_.id);
    object["name"] = json::utf8(f_.name);
    object["itemCount"] = f_.itemCount;
    object["color"] = json::argbValue(f_.color);
    object["description"] = json::orNull(f_.description);
    object["createdAt"] = json::dateTimeOrNull(f_.createdAt);
    object["updatedAt"] = json::dateTimeOrNull(f_.updatedAt);
    object["items"] = std::move(items);
    return object;
}

Playlist Playlist::fromJson(const Json& object) {
    json::requireObject(object, "playlist");
    Fields f;
    f.id = json::requiredString(object, "id");
    f.name = json::requiredString(object, "name");
    // Read before the items so that a missing count can fall back on the number of decoded items
    // below.
    const std::optional<int> itemCount = json::optionalInt(object, "itemCount");
    f.color = json::requiredArgbColor(object, "color");
    f.description = json::optionalString(object, "description");
    f.createdAt = json::optionalDateTime(object, "createdAt");
    f.updatedAt = json::optionalDateTime(object, "updatedAt");
    // A missing "items" key leaves the list empty. Any item that fails to decode aborts the whole
    // playlist with its error.
    if (const Json* items = json::member(object, "items")) {
        if (!items->is_array()) {
            throw json::JsonFormatError("\"items\" must be an array");
        }
        f.items.reserve(qsizetype(items->size()));
        for (const Json& item : *items) {
            f.items.append(MediaItem::fromJson(item));
        }
    }
    // E.g. no itemCount and three items gives 3. A stored count is kept even when it differs from
    // the list's length.
    f.itemCount = itemCount.value_or(int(f.items.size()));
    return Playlist(std::move(f));
}

}  // namespace quovex::app
