#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quovex::sdk {

namespace detail {
class SharedTexts;
}  // namespace detail

// An immutable text-to-text map that keeps the order in which its entries
// arrived from the service. A key that arrives twice keeps its first
// position and takes the later value.
class MetadataMap {
  public:
    using Entry = std::pair<QString, QString>;
    using const_iterator = std::vector<Entry>::const_iterator;

    MetadataMap() = default;

    // From a repeated key/value entry field of a wire record; keys and short
    // values go through `texts` when there are any.
    template <typename WireEntries>
    static MetadataMap fromWire(const WireEntries& entries, detail::SharedTexts* texts = nullptr) {
        MetadataMap map;
        map.entries_.reserve(static_cast<std::size_t>(entries.size()));
        for (const auto& entry : entries) {
            map.add(entry.key(), entry.value(), texts);
        }
        return map;
    }

    std::size_t size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.empty(); }
    bool contains(QStringView key) const { return find(key) != entries_.end(); }
    std::optional<QString> value(QStringView key) const;
    QStringList keys() const;
    const std::vector<Entry>& entries() const { return entries_; }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

  private:
    // Only while the map is being built.
    void add(std::string_view key, std::string_view value, detail::SharedTexts* texts);
    const_iterator find(QStringView key) const;

    std::vector<Entry> entries_;
};

}  // namespace quovex::sdk
