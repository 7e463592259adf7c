#include "sdk/src/qref.h"

#include <QList>

#include <algorithm>
#include <array>
#include <limits>

namespace quovex::sdk {

namespace {

constexpr std::u16string_view kScheme = u"qref://";
constexpr std::u16string_view kRevisionMarker = u"?r=";
constexpr std::u16string_view kArtifactMarker = u"&a=";

// Each class is a bit, so one character can belong to several classes; a table entry is the OR of
// its bits.
enum CharClass : std::uint8_t {
    kSegmentStart = 1,  // [a-zA-Z0-9]
    kNameChar = 2,      // [a-zA-Z0-9._-]
    kDigit = 4,         // \d, ASCII only
};

// Built at compile time; characters not listed stay 0 and belong to no class. For example '7' gets
// 1|2|4 = 7, and '.' gets only 2.
constexpr std::array<std::uint8_t, 128> makeCharClasses() {
    std::array<std::uint8_t, 128> classes{};
    for (char c = 'a'; c <= 'z'; ++c) {
        classes[c] = kSegmentStart | kNameChar;
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        classes[c] = kSegmentStart | kNameChar;
    }
    for (char c = '0'; c <= '9'; ++c) {
        classes[c] = kSegmentStart | kNameChar | kDigit;
    }
    classes['.'] = kNameChar;
    classes['_'] = kNameChar;
    classes['-'] = kNameChar;
    return classes;
}

constexpr std::array<std::uint8_t, 128> kCharClasses = makeCharClasses();

// Units from 128 up belong to no class, and the test also keeps the index inside the table.
inline bool isIn(char16_t c, CharClass cls) {
    return c < 128 && (kCharClasses[c] & cls) != 0;
}

inline const char16_t* skipDigits(const char16_t* p, const char16_t* end) {
    while (p != end && isIn(*p, kDigit)) {
        ++p;
    }
    return p;
}

// Moves p past `literal` only when the text at p starts with it; on a mismatch p is left
// unchanged. The length check runs first so std::equal never reads past end.
inline bool consume(const char16_t*& p, const char16_t* end, std::u16string_view literal) {
    if (end - p < static_cast<std::ptrdiff_t>(literal.size()) ||
        !std::equal(literal.begin(), literal.end(), p)) {
        return false;
    }
    p += literal.size();
    return true;
}

// Only used to choose a rejection message, after the matcher has already failed.
bool hasControlCharacter(QStringView uri) {
    return std::any_of(uri.begin(), uri.end(),
                       [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
}

[[noreturn]] void reject(QStringView uri, QLatin1String reason) {
    QString message = QStringLiteral("Invalid qref URI '");
    message += uri;
    message += QLatin1String("': ");
    message += reason;
    throw QrefValidationError(message);
}

QString schemeText() {
    return QString::fromUtf16(kScheme.data(), kScheme.size());
}

// With RejectDotDot the scan stops on the second of two dots, which no
// caller accepts as a continuation, so ".." becomes a mismatch in the same
// pass. Callers guarantee p[-1] is inside the text.
template <bool RejectDotDot>
inline const char16_t* skipNameChars(const char16_t* p, const char16_t* end) {
    while (p != end && isIn(*p, kNameChar)) {
        if constexpr (RejectDotDot) {
            if (*p == u'.' && p[-1] == u'.') {
                return p;
            }
        }
        ++p;
    }
    return p;
}

template <bool RejectDotDot>
bool matchQref(QStringView uri) noexcept {
    const char16_t* p = uri.utf16();
    const char16_t* const end = p + uri.size();
    if (!consume(p, end, kScheme)) {
        return false;
    }
    if (p != end && *p == u'/') {
        ++p;
    }
    // Segments never contain '/', '?' or '&', so a greedy scan decides alone.
    for (;;) {
        if (p == end || !isIn(*p, kSegmentStart)) {
            return false;
        }
        // The first character was already checked as a segment start, so the scan begins one unit
        // later; this also makes p[-1] valid for the ".." test.
        p = skipNameChars<RejectDotDot>(p + 1, end);
        if (p == end) {
            return true;
        }
        // Any character other than '/' after a segment must begin "?r=", which consume checks
        // below.
        if (*p != u'/') {
            break;
        }
        ++p;
    }
    if (!consume(p, end, kRevisionMarker)) {
        return false;
    }
    const char16_t* digits = p;
    p = skipDigits(p, end);
    if (p == digits) {
        return false;
    }
    // A revision with no artifact ends here.
    if (p == end) {
        return true;
    }
    if (!consume(p, end, kArtifactMarker)) {
        return false;
    }
    const char16_t* name = p;
    // Here p[-1] is the '=' of "&a=", so a leading '.' is never taken as the second of two dots.
    p = skipNameChars<RejectDotDot>(p, end);
    return p != name && p == end;
}

// Empty parts are dropped, so the optional leading slash does not produce an empty project.
QList<QStringView> segmentsOf(QStringView path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Position of the '.' that separates the item name from its kind, or -1.
qsizetype kindSeparator(QStringView fullItemName) {
    const qsizetype dot = fullItemName.lastIndexOf(u'.');
    return dot > 0 ? dot : -1;
}

}  // namespace

// Runs the matcher without the ".." test, because the reference pattern has none.
bool detail::matchesQrefPattern(QStringView uri) noexcept {
    return matchQref<false>(uri);
}

QrefValidationError::QrefValidationError(const QString& message)
    : std::runtime_error(("QrefValidationError: " + message).toStdString()), message_(message) {}

QString QrefValidationError::toString() const {
    return QStringLiteral("QrefValidationError: ") + message_;
}

void validateQref(QStringView uri) {
    // Acceptance takes one pass; the order of the checks only matters for
    // choosing the message of a rejected text.
    if (matchQref<true>(uri)) {
        return;
    }
    // Each reject throws, so the first check that fails here decides the message.
    if (uri.contains(u"..")) {
        reject(uri, QLatin1String("path traversal (..) not allowed"));
    }
    if (hasControlCharacter(uri)) {
        reject(uri, QLatin1String("control characters not allowed"));
    }
    reject(uri, QLatin1String("must be format qref://project/space/item.kind"));
}

// Throws QrefValidationError before the object exists when the text is refused.
Qref::Qref(const QString& uri) : uri_(uri) {
    validateQref(uri_);
}

Qref::Qref(std::string_view utf8Uri) : Qref(QString::fromUtf8(utf8Uri)) {}

QStringView Qref::path() const {
    // Every Qref begins with the scheme: validated ones by the pattern, the
    // unchecked ones because they are built as scheme + path.
    QStringView path = QStringView(uri_).sliced(kScheme.size());
    // The path ends at the first '?'. Segments cannot contain '?', so this is where the revision
    // marker starts when there is one.
    const qsizetype query = path.indexOf(u'?');
    return query < 0 ? path : path.first(query);
}

QString Qref::project() const {
    const QList<QStringView> segments = segmentsOf(path());
    return segments.isEmpty() ? QString() : segments.first().toString();
}

// Joins with '/' everything between the first and the last segment. With fewer than three segments
// the loop never runs and the space is empty: "p/a/b/i.k" gives "a/b", and "p/i.k" gives "".
QString Qref::space() const {
    const QList<QStringView> segments = segmentsOf(path());
    QString space;
    for (qsizetype i = 1; i + 1 < segments.size(); ++i) {
        if (i > 1) {
            space += u'/';
        }
        space += segments[i];
    }
    return space;
}

QString Qref::fullItemName() const {
    const QList<QStringView> segments = segmentsOf(path());
    return segments.isEmpty() ? QString() : segments.last().toString();
}

QString Qref::itemName() const {
    const QString name = fullItemName();
    const qsizetype dot = kindSeparator(name);
    return dot < 0 ? name : name.first(dot);
}

QString Qref::kind() const {
    const QString name = fullItemName();
    const qsizetype dot = kindSeparator(name);
    return dot < 0 ? QString() : name.sliced(dot + 1);
}

// Looks at each "?r=" in turn and parses the first one followed by a digit. Returns nullopt when
// there is none, or when the number would exceed int64.
std::optional<std::int64_t> Qref::revision() const {
    const QStringView uri(uri_);
    const QStringView marker(kRevisionMarker.data(), kRevisionMarker.size());
    for (qsizetype at = uri.indexOf(marker); at >= 0; at = uri.indexOf(marker, at + 1)) {
        qsizetype i = at + marker.size();
        if (i == uri.size() || !isIn(uri[i].unicode(), kDigit)) {
            continue;
        }
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        std::int64_t value = 0;
        for (; i < uri.size() && isIn(uri[i].unicode(), kDigit); ++i) {
            const int digit = uri[i].unicode() - u'0';
            // value*10+digit stays within kMax exactly when value <= (kMax-digit)/10 with integer
            // division, so the test runs before the multiply can overflow.
            if (value > (kMax - digit) / 10) {
                return std::nullopt;
            }
            value = value * 10 + digit;
        }
        return value;
    }
    return std::nullopt;
}

// The item alone: scheme plus path, dropping any revision and artifact. It is built unchecked
// because it comes from this object's own text.
Qref Qref::itemQref() const {
    QString uri = schemeText();
    uri += path();
    return Qref(Unchecked{}, std::move(uri));
}

std::optional<Qref> Qref::revisionQref() const {
    const std::optional<std::int64_t> number = revision();
    if (!number) {
        return std::nullopt;
    }
    QString uri = itemQref().uri();
    uri += QStringView(kRevisionMarker.data(), kRevisionMarker.size());
    uri += QString::number(*number);
    return Qref(Unchecked{}, std::move(uri));
}

}  // namespace quovex::sdk
