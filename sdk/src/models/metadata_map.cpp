#include "sdk/src/models/metadata_map.h"

#include <algorithm>

namespace quovex::sdk {

void MetadataMap::add(std::string_view key, std::string_view value) {
    QString keyText = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    QString valueText = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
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
