/*
 * Checks matchesQrefPattern against the regular expression _qrefPattern, and validationOutcome
 * against an Oracle that applies the traversal, control and format checks in that order. A
 * Generator seeded per row builds four families of strings: ones built to fit the grammar, those
 * same strings after one to three random edits, noise from code units near the pattern's edges,
 * and noise of any 16-bit code unit. Fixed seeds make each run draw the same inputs, so a failure
 * reproduces. The first mismatch fails the row and shows the input with non-printable units
 * escaped.
 */
#include <QtTest>

#include <cstdint>
#include <random>
#include <regex>
#include <string>

#include "sdk/src/qref.h"
#include "tests/sdk/qref/validation_outcome.h"

using quovex::sdk::detail::_qrefPattern;
using quovex::sdk::detail::matchesQrefPattern;
using quovex::sdk::testing::kControl;
using quovex::sdk::testing::kFormat;
using quovex::sdk::testing::kTraversal;
using quovex::sdk::testing::rejection;
using quovex::sdk::testing::validationOutcome;

namespace {

// Code units that sit on the pattern's edges: its punctuation, both ends of
// every character class, the control range, and non-ASCII look-alikes.
const std::u16string kInteresting =
    u"qrefQREF:/?&=a.._-09AZaz \t\n\r\x1f\x7f\x80\u00e9\u0663\uff10\ufffd\xd800";
const std::u16string kAlnum = u"abcxyzABCXYZ0189";
const std::u16string kNameChars = u"abcxyzABCXYZ0189._-";
const std::u16string kDigits = u"0123456789";

class Generator {
  public:
    // Every choice comes from rng_ through below(), which takes the raw output modulo n and
    // returns 0 for n of 0 instead of taking a remainder by zero.
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // mt19937 is the same everywhere; the standard distributions are not.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }
    bool oneIn(std::size_t n) { return below(n) == 0; }
    char16_t pick(const std::u16string& from) { return from[below(from.size())]; }

    // The length is drawn from minLength to maxLength inclusive, so run(kDigits, 1, 4) gives one
    // to four digits.
    std::u16string run(const std::u16string& from, std::size_t minLength, std::size_t maxLength) {
        std::u16string out;
        const std::size_t length = minLength + below(maxLength - minLength + 1);
        for (std::size_t i = 0; i < length; ++i) {
            out += pick(from);
        }
        return out;
    }

    // Builds text the grammar accepts: an optional extra slash, then one to five segments that
    // each open with a letter or digit, then maybe a revision and, only after one, an artifact.
    std::u16string validShape() {
        std::u16string uri = u"qref://";
        if (oneIn(4)) {
            uri += u'/';
        }
        const std::size_t segments = 1 + below(5);
        for (std::size_t i = 0; i < segments; ++i) {
            if (i > 0) {
                uri += u'/';
            }
            uri += pick(kAlnum);
            uri += run(kNameChars, 0, 8);
        }
        if (oneIn(2)) {
            uri += u"?r=" + run(kDigits, 1, 4);
            if (oneIn(2)) {
                uri += u"&a=" + run(kNameChars, 1, 6);
            }
        }
        return uri;
    }

    // Applies one to three edits at positions up to and including the end, so inserts can append;
    // each case checks its own bounds because at may equal size().
    std::u16string mutated(std::u16string uri) {
        const std::size_t edits = 1 + below(3);
        for (std::size_t e = 0; e < edits; ++e) {
            const std::size_t at = below(uri.size() + 1);
            switch (below(7)) {
                case 0:
                    uri.insert(uri.begin() + at, pick(kInteresting));
                    break;
                case 1:
                    if (at < uri.size()) {
                        uri.erase(at, 1);
                    }
                    break;
                case 2:
                    if (at < uri.size()) {
                        uri[at] = pick(kInteresting);
                    }
                    break;
                case 3:
                    // Copies up to five units from a random spot back into the text; substr clips
                    // the count at the end of the string.
                    uri.insert(at, uri.substr(below(uri.size() + 1), below(6)));
                    break;
                case 4:
                    uri.resize(at);
                    break;
                case 5:
                    if (at < uri.size() && ((uri[at] >= u'a' && uri[at] <= u'z') ||
                                            (uri[at] >= u'A' && uri[at] <= u'Z'))) {
                        // Flipping bit 0x20 swaps an ASCII letter's case, which the lower-case
                        // scheme rule notices.
                        uri[at] ^= 0x20;
                    }
                    break;
                default:
                    if (at + 1 < uri.size()) {
                        std::swap(uri[at], uri[at + 1]);
                    }
                    break;
            }
        }
        return uri;
    }

    // With anyCodeUnit, any 16-bit value can appear, lone surrogates included, and the length
    // bound is 20 instead of 40.
    std::u16string noise(bool anyCodeUnit) {
        std::u16string uri = oneIn(2) ? u"qref://" : u"";
        const std::size_t length = below(anyCodeUnit ? 20 : 40);
        for (std::size_t i = 0; i < length; ++i) {
            uri += anyCodeUnit ? static_cast<char16_t>(rng_() & 0xffff) : pick(kInteresting);
        }
        return uri;
    }

  private:
    std::mt19937 rng_;
};

// The regular expression, run by std::wregex on the UTF-16 code units as they
// are (wchar_t holds each one unchanged), is the reference.
class Oracle {
  public:
    // The pattern's code units are widened one by one into wchar_t.
    Oracle()
        : pattern_(std::wstring(_qrefPattern.begin(), _qrefPattern.end()),
                   std::regex_constants::ECMAScript) {}

    bool matches(const std::u16string& uri) const {
        // regex_search succeeds on a match anywhere in the text, so any anchoring comes from
        // _qrefPattern itself.
        return std::regex_search(std::wstring(uri.begin(), uri.end()), pattern_);
    }

    // The message validateQref must throw, or a null string.
    QString expectedMessage(const std::u16string& uri) const {
        const QStringView text(uri.data(), qsizetype(uri.size()));
        // The same order as the validation table: traversal first, then code units below 32 or
        // equal to 127, then the pattern.
        if (uri.find(u"..") != std::u16string::npos) {
            return rejection(text, kTraversal);
        }
        for (char16_t c : uri) {
            if (c < 32 || c == 127) {
                return rejection(text, kControl);
            }
        }
        if (!matches(uri)) {
            return rejection(text, kFormat);
        }
        return {};
    }

  private:
    std::wregex pattern_;
};

QString escaped(const std::u16string& uri) {
    QString out;
    for (char16_t c : uri) {
        out += (c >= 32 && c < 127) ? QString(QChar(c))
                                    : QStringLiteral("\\u%1").arg(int(c), 4, 16, QChar(u'0'));
    }
    return out;
}

}  // namespace

class QrefMatcherTest : public QObject {
    Q_OBJECT
  private slots:
    void agreesWithTheRegularExpression_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("cases");
        QTest::newRow("grammar-generated") << 0 << 8000;
        QTest::newRow("mutated near-misses") << 1 << 30000;
        QTest::newRow("pattern-edge noise") << 2 << 8000;
        QTest::newRow("any code unit") << 3 << 4000;
    }

    void agreesWithTheRegularExpression() {
        QFETCH(int, kind);
        QFETCH(int, cases);
        // Each row gets its own fixed seed, so rows draw different inputs and every run draws the
        // same ones.
        Generator generate(0x51eef00du + std::uint32_t(kind));
        const Oracle oracle;
        int accepted = 0;
        for (int i = 0; i < cases; ++i) {
            std::u16string uri;
            switch (kind) {
                case 0:
                    uri = generate.validShape();
                    break;
                case 1:
                    uri = generate.mutated(generate.validShape());
                    break;
                default:
                    uri = generate.noise(kind == 3);
                    break;
            }
            const QStringView view(uri.data(), qsizetype(uri.size()));
            const bool expected = oracle.matches(uri);
            if (matchesQrefPattern(view) != expected) {
                // The matcher gave the opposite of the expected answer, so the message states its
                // answer as the inverse.
                QFAIL(qPrintable(QStringLiteral("matcher says %1 for \"%2\"")
                                     .arg(expected ? "no" : "yes", escaped(uri))));
            }
            QCOMPARE(validationOutcome(view), oracle.expectedMessage(uri));
            accepted += expected ? 1 : 0;
        }
        // Guards the generators: a set that is all one verdict proves little.
        if (kind == 0) {
            // Every grammar-built string must match.
            QCOMPARE(accepted, cases);
        } else if (kind == 1) {
            // Edits must leave between a tenth and nine tenths of the strings accepted: with 30000
            // cases, more than 3000 and fewer than 27000. The noise rows get no such bound.
            QVERIFY2(accepted > cases / 10 && accepted < cases - cases / 10,
                     qPrintable(QString::number(accepted)));
        }
    }
};

QTEST_GUILESS_MAIN(QrefMatcherTest)
#include "test_qref_matcher.moc"
