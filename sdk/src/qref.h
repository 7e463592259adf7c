#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace quovex::sdk {

// Thrown when a text is not an acceptable qref; what() gives the text form.
class QrefValidationError : public std::runtime_error {
  public:
    explicit QrefValidationError(const QString& message);

    const QString& message() const { return message_; }
    // "QrefValidationError: " followed by the message.
    QString toString() const;

  private:
    QString message_;
};

// Returns when `uri` is an acceptable qref, else throws QrefValidationError.
void validateQref(QStringView uri);

// A reference to an item, revision or artifact of the asset service:
// "qref://project/space/item.kind", optionally with "?r=N" and "&a=name".
// Immutable; the getters work on the text alone.
class Qref {
  public:
    explicit Qref(const QString& uri);
    // Text as it comes off the wire (UTF-8).
    explicit Qref(std::string_view utf8Uri);
    explicit Qref(const char* utf8Uri) : Qref(std::string_view(utf8Uri)) {}

    const QString& uri() const { return uri_; }

    QString project() const;
    QString space() const;
    QString fullItemName() const;
    QString itemName() const;
    QString kind() const;
    std::optional<std::int64_t> revision() const;
    Qref itemQref() const;
    std::optional<Qref> revisionQref() const;

    bool operator==(const Qref& other) const = default;

  private:
    struct Unchecked {};
    Qref(Unchecked, QString uri) : uri_(std::move(uri)) {}

    QStringView path() const;

    QString uri_;
};

inline size_t qHash(const Qref& qref, size_t seed = 0) noexcept {
    return qHash(qref.uri(), seed);
}

namespace detail {

// The grammar of a qref. The hand-written matcher below is what runs; this
// ECMAScript form is the reference it is tested against.
inline constexpr std::string_view _qrefPattern =
    R"(^qref://(/[a-zA-Z0-9][a-zA-Z0-9._-]*(/[a-zA-Z0-9][a-zA-Z0-9._-]*)*|)"
    R"([a-zA-Z0-9][a-zA-Z0-9._-]*(/[a-zA-Z0-9][a-zA-Z0-9._-]*)*)(\?r=\d+(&a=[a-zA-Z0-9._-]+)?)?$)";

// Whether the whole of `uri` matches _qrefPattern.
bool matchesQrefPattern(QStringView uri) noexcept;

}  // namespace detail

}  // namespace quovex::sdk

template <>
struct std::hash<quovex::sdk::Qref> {
    size_t operator()(const quovex::sdk::Qref& qref) const noexcept { return qHash(qref); }
};
