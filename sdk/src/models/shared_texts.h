#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sdk/src/models/text_blocks.h"

namespace quovex::sdk::detail {

// Texts that repeat across the records of one answer (kinds, authors, user
// names, metadata keys and short values), converted once and shared by every
// object made from them: Qt's implicit sharing keeps one copy, which is most
// of what a large listing's objects would otherwise hold. Fields whose texts
// are all distinct would only fill it, so it stops growing at kMaxTexts, and
// so does its table of whole metadata maps.
class SharedTexts {
  public:
    static constexpr std::size_t kMaxTexts = 512;

    using MapEntries = std::vector<std::pair<QString, QString>>;

    // `utf8` as text, shared with earlier equal texts.
    QString text(std::string_view utf8);
    // A text of one record alone (a qref, a name, a time), kept beside the
    // answer's other such texts.
    QString recordText(std::string_view utf8) { return blocks_.text(utf8); }

    // The entries of an earlier metadata map of these wire bytes, else null;
    // keepMap offers a new one.
    std::shared_ptr<const MapEntries> map(const std::string& wire) const;
    void keepMap(std::string wire, std::shared_ptr<const MapEntries> entries);

    // The object an earlier call made for an equal key, else the one `make`
    // makes now: records of one answer share what they have in common.
    template <typename Object, typename Make>
    std::shared_ptr<const Object> shared(std::string key, Make make) {
        const auto known = objects_.find(key);
        if (known != objects_.end()) {
            return std::static_pointer_cast<const Object>(known->second);
        }
        std::shared_ptr<const Object> made = make();
        if (objects_.size() < kMaxTexts) {
            objects_.emplace(std::move(key), made);
        }
        return made;
    }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    std::unordered_map<std::string, QString, Hash, std::equal_to<>> texts_;
    std::unordered_map<std::string, std::shared_ptr<const MapEntries>> maps_;
    std::unordered_map<std::string, std::shared_ptr<const void>> objects_;
    TextBlocks blocks_;
};

// Adds one text to a lookup key: its length first, so that no two different
// lists of texts make the same key.
inline void appendKeyPart(std::string& key, std::string_view text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(text);
}

// The text of a wire field, through `texts` when there are any.
QString sharedText(std::string_view utf8, SharedTexts* texts);
// The same for a text of one record alone.
QString recordText(std::string_view utf8, SharedTexts* texts);

}  // namespace quovex::sdk::detail
