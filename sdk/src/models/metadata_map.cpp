/*
 * Builds MetadataMaps from wire key/value pairs and answers lookups on them. With a SharedTexts, a
 * small map's length-prefixed bytes are looked up among the answer's earlier maps and reused
 * whole; otherwise entries are converted one by one, keys and short values shared, and the new map
 * is offered back for later records. Lookups scan entries in order.
 */
#include "sdk/src/models/metadata_map.h"

#include <algorithm>

#include "sdk/src/models/shared_texts.h"

namespace quovex::sdk {

namespace {

// Short values (sizes, model names, flags) repeat across a listing; long ones
// (prompts, descriptions) seldom do.
constexpr std::size_t kMaxSharedValueSize = 16;

// Maps up to this many wire bytes are looked up whole among the answer's
// earlier maps.
constexpr std::size_t kMaxSharedMapSize = 256;

}  // namespace

MetadataMap MetadataMap::fromWireEntries(const std::vector<WireEntry>& wire,
                                         detail::SharedTexts* texts) {
    MetadataMap map;
    // An empty map keeps entries_ null, and entries() then returns a static empty vector.
    if (wire.empty()) {
        return map;
    }
    std::string whole;
    if (texts) {
        std::size_t size = 0;
        for (const auto& [key, value] : wire) {
            size += key.size() + value.size();
        }
        // Only maps whose keys and values total at most kMaxSharedMapSize bytes get a whole key;
        // the reserve adds eight bytes per entry for its two four-byte lengths.
        if (size <= kMaxSharedMapSize) {
            whole.reserve(size + 8 * wire.size());
            for (const auto& [key, value] : wire) {
                detail::appendKeyPart(whole, key);
                detail::appendKeyPart(whole, value);
            }
            if (auto known = texts->map(whole)) {
                map.entries_ = std::move(known);
                return map;
            }
        }
    }
    auto entries = std::make_shared<std::vector<Entry>>();
    entries->reserve(wire.size());
    for (const auto& [key, value] : wire) {
        QString keyText = detail::sharedText(key, texts);
        // Values over kMaxSharedValueSize bytes are converted without the table, so they do not
        // fill it.
        QString valueText =
            detail::sharedText(value, value.size() <= kMaxSharedValueSize ? texts : nullptr);
        // Metadata maps hold a handful of entries: a scan beats hashing here.
        const auto known =
            std::find_if(entries->begin(), entries->end(),
                         [&keyText](const Entry& entry) { return entry.first == keyText; });
        // A repeated key keeps its first slot and takes the later value: a=1, b=2, a=3 gives a=3,
        // b=2.
        if (known != entries->end()) {
            known->second = std::move(valueText);
        } else {
            entries->emplace_back(std::move(keyText), std::move(valueText));
        }
    }
    entries->shrink_to_fit();
    map.entries_ = std::move(entries);
    // An empty whole means no table or an oversized map, so nothing is offered.
    if (!whole.empty()) {
        texts->keepMap(std::move(whole), map.entries_);
    }
    return map;
}

const std::vector<MetadataMap::Entry>& MetadataMap::entries() const {
    static const std::vector<Entry> none;
    return entries_ ? *entries_ : none;
}

MetadataMap::const_iterator MetadataMap::find(QStringView key) const {
    return std::find_if(begin(), end(), [key](const Entry& entry) { return entry.first == key; });
}

std::optional<QString> MetadataMap::value(QStringView key) const {
    const auto entry = find(key);
    if (entry == end()) {
        return std::nullopt;
    }
    return entry->second;
}

QStringList MetadataMap::keys() const {
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(size()));
    for (const Entry& entry : entries()) {
        keys.append(entry.first);
    }
    return keys;
}

}  // namespace quovex::sdk
