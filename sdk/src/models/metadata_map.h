#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <memory>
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
// position and takes the later value. Copies share the entries, and equal
// small maps of one answer share them too (`texts`): a listing's items often
// carry the same few entries.
class MetadataMap {
  public:
    using Entry = std::pair<QString, QString>;
    using const_iterator = std::vector<Entry>::const_iterator;

    MetadataMap() = default;

    // From a repeated key/value entry field of a wire record; keys and short
    // values go through `texts` when there are any.
    template <typename WireEntries>
    static MetadataMap fromWire(const WireEntries& entries, detail::SharedTexts* texts = nullptr) {
        std::vector<WireEntry> wire;
        wire.reserve(static_cast<std::size_t>(entries.size()));
        for (const auto& entry : entries) {
            wire.emplace_back(entry.key(), entry.value());
        }
        return fromWireEntries(wire, texts);
    }

    std::size_t size() const { return entries().size(); }
    bool isEmpty() const { return entries().empty(); }
    bool contains(QStringView key) const { return find(key) != end(); }
    std::optional<QString> value(QStringView key) const;
    QStringList keys() const;
    const std::vector<Entry>& entries() const;

    const_iterator begin() const { return entries().begin(); }
    const_iterator end() const { return entries().end(); }

  private:
    using WireEntry = std::pair<std::string_view, std::string_view>;

    static MetadataMap fromWireEntries(const std::vector<WireEntry>& wire,
                                       detail::SharedTexts* texts);
    const_iterator find(QStringView key) const;

    // Null for an empty map.
    std::shared_ptr<const std::vector<Entry>> entries_;
};

}  // namespace quovex::sdk
