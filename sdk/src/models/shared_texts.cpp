/*
 * Implements the table lookups of SharedTexts and the free helpers that fall back to plain
 * conversion when no table is given.
 */
#include "sdk/src/models/shared_texts.h"

#include "sdk/src/models/base.h"

namespace quovex::sdk::detail {

QString SharedTexts::text(std::string_view utf8) {
    const auto known = texts_.find(utf8);
    if (known != texts_.end()) {
        return known->second;
    }
    QString text = wireText(utf8);
    // Once kMaxTexts texts are stored, new ones are still converted and returned but not kept.
    if (texts_.size() < kMaxTexts) {
        texts_.emplace(std::string(utf8), text);
    }
    return text;
}

std::shared_ptr<const SharedTexts::MapEntries> SharedTexts::map(const std::string& wire) const {
    const auto known = maps_.find(wire);
    return known != maps_.end() ? known->second : nullptr;
}

void SharedTexts::keepMap(std::string wire, std::shared_ptr<const MapEntries> entries) {
    // The same cap applies to maps: past it, an offered map is dropped.
    if (maps_.size() < kMaxTexts) {
        maps_.emplace(std::move(wire), std::move(entries));
    }
}

QString sharedText(std::string_view utf8, SharedTexts* texts) {
    return texts ? texts->text(utf8) : wireText(utf8);
}

QString recordText(std::string_view utf8, SharedTexts* texts) {
    return texts ? texts->recordText(utf8) : wireText(utf8);
}

}  // namespace quovex::sdk::detail
