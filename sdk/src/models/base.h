#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quovex.pb.h"
#include "sdk/src/qref.h"

namespace quovex::sdk {

class QuovexClient;

// Base of the service objects: the client a record came from, kept so the
// object can fetch its children. Shared ownership lets the application
// replace its client while objects made by the old one are still alive.
class QuovexObject {
  public:
    const std::shared_ptr<QuovexClient>& client() const { return client_; }

  protected:
    explicit QuovexObject(std::shared_ptr<QuovexClient> client) : client_(std::move(client)) {}

  private:
    std::shared_ptr<QuovexClient> client_;
};

namespace detail {

inline QString wireText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The service sends "" for a time (or a default artifact) it does not have.
inline std::optional<QString> nonEmptyText(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return wireText(text);
}

// Throws QrefValidationError; an absent reference reads as "" and fails too.
inline Qref wireQref(const quovex::Qref& qref) {
    return Qref(std::string_view(qref.uri()));
}

// One object per record, in order; the first bad record fails the whole list.
template <typename Object, typename Records>
std::vector<Object> toObjects(const Records& records, const std::shared_ptr<QuovexClient>& client) {
    std::vector<Object> objects;
    objects.reserve(static_cast<std::size_t>(records.size()));
    for (const auto& record : records) {
        objects.emplace_back(record, client);
    }
    return objects;
}

}  // namespace detail

}  // namespace quovex::sdk
