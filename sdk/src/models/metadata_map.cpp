#include "sdk/src/models/metadata_map.h"

#include <algorithm>

#include "sdk/src/models/shared_texts.h"

namespace quovex::sdk {

namespace {

// Short values (sizes, model names, flags) repeat across a listing; long ones
// (prompts, descriptions) seldom do.
constexpr std::size_t kMaxSharedValueSize = 16;

}  // namespace

void MetadataMap::add(std::string_view key, std::string_view value, detail::SharedTexts* texts) {
    QString keyText = detail::sharedText(key, texts);
    QString valueText =
        detail::sharedText(value, value.size() <= kMaxSharedValueSize ? texts : nullptr);
    // Metadata maps hold a handful of entries: a scan beats hashing here.
    const auto known =
        std::find_if(entries_.begin(), entries_.end(),
                     [&keyText](const Entry& entry) { return entry.first == keyText; });
    if (known != entries_.end()) {
        known->second = std::move(valueText);
    } else {
        entries_.emplace_back(std::move(keyText), std::move(valueText));
    }
}

MetadataMap::const_iterator MetadataMap::find(QStringView key) const {
    return std::find_if(entries_.begin(), entries_.end(),
                        [key](const Entry& entry) { return entry.first == key; });
}

std::optional<QString> MetadataMap::value(QStringView key) const {
    const auto entry = find(key);
    if (entry == entries_.end()) {
        return std::nullopt;
    }
    return entry->second;
}

QStringList MetadataMap::keys() const {
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(entries_.size()));
    for (const Entry& entry : entries_) {
        keys.append(entry.first);
    }
    return keys;
}

}  // namespace quovex::sdk
