#include "sdk/src/models/shared_texts.h"

#include "sdk/src/models/base.h"

namespace quovex::sdk::detail {

QString SharedTexts::text(std::string_view utf8) {
    const auto known = texts_.find(utf8);
    if (known != texts_.end()) {
        return known->second;
    }
    QString text = wireText(utf8);
    if (texts_.size() < kMaxTexts) {
        texts_.emplace(std::string(utf8), text);
    }
    return text;
}

QString sharedText(std::string_view utf8, SharedTexts* texts) {
    return texts ? texts->text(utf8) : wireText(utf8);
}

}  // namespace quovex::sdk::detail
