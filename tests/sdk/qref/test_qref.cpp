/*
 * Pins the grammar that Qref validation accepts, its rejection messages, and the values its
 * getters derive from a valid reference. The validation table also fixes the order of the three
 * checks: traversal is reported before control characters, and both before format, as the rows
 * that fail more than one show. Messages are compared whole through rejection() and
 * validationOutcome(), so the quoted URI text is part of each expectation. Later tests cover both
 * constructors, the exception's text forms, exact-text equality, and use as a key in QSet and
 * std::unordered_set.
 */
#include <QSet>
#include <QtTest>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

#include "sdk/src/qref.h"
#include "tests/sdk/qref/validation_outcome.h"

using quovex::sdk::Qref;
using quovex::sdk::QrefValidationError;

using namespace quovex::sdk::testing;

class QrefTest : public QObject {
    Q_OBJECT
  private slots:
    void validation_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("reason");  // empty: accepted

        // A null string marks acceptance; validation() then expects the null string that
        // validationOutcome gives when nothing is thrown.
        const QString ok;
        QTest::newRow("full reference") << "qref://proj/a/b/shot.image?r=3&a=main.png" << ok;
        QTest::newRow("project only") << "qref://proj" << ok;
        // One extra slash after the scheme is accepted, but two are not, as the "two leading
        // slashes" row shows.
        QTest::newRow("leading slash") << "qref:///proj/x.y" << ok;
        QTest::newRow("revision with zeros") << "qref://proj/x.y?r=007" << ok;
        QTest::newRow("revision on project") << "qref://proj?r=1" << ok;
        // An artifact may begin with any name character, unlike a segment, which fails when it
        // starts with a dot or a dash.
        QTest::newRow("artifact of name chars") << "qref://p/x?r=3&a=_-.x" << ok;
        QTest::newRow("segment ending in dot") << "qref://p/s/x." << ok;

        // Two dots anywhere are reported as traversal, with or without slashes around them and
        // even outside any qref.
        QTest::newRow("traversal before pattern") << "qref://proj/a/../b.c" << kTraversal;
        QTest::newRow("traversal inside a segment") << "qref://proj/a..b.c" << kTraversal;
        QTest::newRow("traversal in artifact") << "qref://p/x?r=1&a=a..b" << kTraversal;
        // This text also holds a tab, yet traversal is reported because that check comes first.
        QTest::newRow("traversal before control") << "qref://p/..\tx" << kTraversal;
        QTest::newRow("traversal in plain text") << "not a qref .." << kTraversal;

        QTest::newRow("tab") << "qref://proj/sh\tot.image" << kControl;
        QTest::newRow("trailing newline") << "qref://proj/x.y\n" << kControl;
        QTest::newRow("carriage return") << "qref://proj/x.y?r=1\r" << kControl;
        // The length 12 keeps the null and the y after it; without it the literal would end at the
        // null.
        QTest::newRow("nul") << QString::fromUtf16(u"qref://p/x\0y", 12) << kControl;
        QTest::newRow("delete") << QString::fromUtf16(u"qref://p/x\u007f") << kControl;
        // Both the upper-case scheme and the blank would fail the format check, but the tab makes
        // the control check fire first.
        QTest::newRow("control before format") << "QREF://p x\t" << kControl;

        QTest::newRow("empty text") << "" << kFormat;
        QTest::newRow("blank in segment") << "qref://proj/sh ot.image" << kFormat;
        QTest::newRow("capital scheme") << "QREF://proj/x.y" << kFormat;
        QTest::newRow("mixed-case scheme") << "Qref://proj" << kFormat;
        QTest::newRow("artifact with no name") << "qref://proj/x.y?r=3&a=" << kFormat;
        QTest::newRow("artifact without revision") << "qref://proj/x.y&a=main" << kFormat;
        QTest::newRow("revision with no digits") << "qref://proj/x.y?r=" << kFormat;
        QTest::newRow("revision not a number") << "qref://proj/x.y?r=abc" << kFormat;
        // Revision digits must be ASCII 0 to 9, even where Unicode counts another script's
        // character as a digit.
        QTest::newRow("non-ASCII digit")
            << QString::fromUtf16(u"qref://proj/x.y?r=\u0663") << kFormat;
        QTest::newRow("second query") << "qref://p/x?r=1?r=2" << kFormat;
        QTest::newRow("path after artifact") << "qref://p/x?r=1&a=m.png/y" << kFormat;
        // A segment must begin with a letter or digit, so a leading dot here or a leading dash in
        // the next row fails.
        QTest::newRow(".hidden item") << "qref://proj/.hidden" << kFormat;
        QTest::newRow("segment starting with dash") << "qref://-proj" << kFormat;
        QTest::newRow("scheme only") << "qref://" << kFormat;
        QTest::newRow("two leading slashes") << "qref:////proj" << kFormat;
        QTest::newRow("empty segment") << "qref://proj//x.y" << kFormat;
        QTest::newRow("trailing slash") << "qref://proj/" << kFormat;
        QTest::newRow("text before scheme") << " qref://proj" << kFormat;
        QTest::newRow("non-ASCII letter")
            << QString::fromUtf16(u"qref://proj/\u00fc.image") << kFormat;
        // Only code units below 32 and 127 itself count as control; U+0085 lies outside that range
        // and fails as format instead.
        QTest::newRow("C1 control is not ASCII control")
            << QString::fromUtf16(u"qref://p/x\u0085") << kFormat;
    }

    void validation() {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        // An empty reason becomes a null expected value; otherwise the full message is rebuilt
        // from the row's own text.
        const QString expected = reason.isEmpty() ? QString() : rejection(uri, reason);
        QCOMPARE(validationOutcome(uri), expected);
    }

    void constructorValidatesAndKeepsText() {
        const QString good = QStringLiteral("qref://proj/x.y?r=007");
        // uri() returns the text unchanged from both the QString and the std::string constructor,
        // leading zeros in the revision included.
        QCOMPARE(Qref(good).uri(), good);
        QCOMPARE(Qref(good.toStdString()).uri(), good);

        const QString bad = QStringLiteral("qref://proj/a/../b.c");
        try {
            // The braces make a temporary; Qref(bad); would instead declare a variable named bad
            // and validate nothing.
            Qref{bad};
            QFAIL("a rejected text made a Qref");
        } catch (const QrefValidationError& error) {
            // The thrown message quotes the rejected text and gives the traversal reason.
            QCOMPARE(error.message(), rejection(bad, kTraversal));
        }
    }

    void wireTextIsDecodedAsUtf8() {
        const QString uri = QString::fromUtf16(u"qref://proj/\u00fc.image");
        try {
            // toStdString encodes as UTF-8; the message matching the original QString shows that
            // the std::string constructor decodes UTF-8 rather than taking each byte as one
            // character.
            Qref{uri.toStdString()};
            QFAIL("a non-ASCII segment was accepted");
        } catch (const QrefValidationError& error) {
            QCOMPARE(error.message(), rejection(uri, kFormat));
        }
    }

    void errorTextForm() {
        const QrefValidationError error(QStringLiteral("Invalid qref URI '': oops"));
        // toString prefixes the class name; what() carries the same text as UTF-8, which the
        // non-ASCII message below checks through fromUtf8.
        QCOMPARE(error.toString(),
                 QStringLiteral("QrefValidationError: Invalid qref URI '': oops"));
        QCOMPARE(QString::fromUtf8(error.what()), error.toString());

        const QrefValidationError wide(QString::fromUtf16(u"\u00fc"));
        QCOMPARE(QString::fromUtf8(wide.what()),
                 QString::fromUtf16(u"QrefValidationError: \u00fc"));
    }

    void getters_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("fullItemName");
        QTest::addColumn<QString>("itemName");
        QTest::addColumn<QString>("kind");
        // The revision is an optional 64-bit number, empty when the text has none or when its
        // value does not fit.
        QTest::addColumn<std::optional<std::int64_t>>("revision");
        QTest::addColumn<QString>("itemQref");
        QTest::addColumn<QString>("revisionQref");  // empty: none

        using R = std::optional<std::int64_t>;
        const QString none;
        // The project is the first segment and the space is the segments between it and the last.
        // The last segment is the full item name, which splits at its last dot into name and kind.
        QTest::newRow("full reference") << "qref://proj/a/b/shot.image?r=3&a=main.png"
                                        << "proj"
                                        << "a/b"
                                        << "shot.image"
                                        << "shot"
                                        << "image" << R(3) << "qref://proj/a/b/shot.image"
                                        << "qref://proj/a/b/shot.image?r=3";
        QTest::newRow("two segments have no space")
            << "qref://proj/shot.image"
            << "proj"
            << ""
            << "shot.image"
            << "shot"
            << "image" << R() << "qref://proj/shot.image" << none;
        // A single segment serves as project, full item name and item name at once, and the kind
        // is empty.
        QTest::newRow("project only") << "qref://proj"
                                      << "proj"
                                      << ""
                                      << "proj"
                                      << "proj"
                                      << "" << R() << "qref://proj" << none;
        // itemQref keeps the extra slash after the scheme.
        QTest::newRow("leading slash") << "qref:///proj/x.y"
                                       << "proj"
                                       << ""
                                       << "x.y"
                                       << "x"
                                       << "y" << R() << "qref:///proj/x.y" << none;
        // revisionQref writes the parsed number, so "007" comes back as "?r=7".
        QTest::newRow("revision with zeros") << "qref://proj/x.y?r=007"
                                             << "proj"
                                             << ""
                                             << "x.y"
                                             << "x"
                                             << "y" << R(7) << "qref://proj/x.y"
                                             << "qref://proj/x.y?r=7";
        // Only the last dot splits: a.b.c gives item name a.b and kind c, and revision 0 still
        // counts as present.
        QTest::newRow("deep space, last dot splits") << "qref://p/s/t/u/a.b.c?r=0"
                                                     << "p"
                                                     << "s/t/u"
                                                     << "a.b.c"
                                                     << "a.b"
                                                     << "c" << R(0) << "qref://p/s/t/u/a.b.c"
                                                     << "qref://p/s/t/u/a.b.c?r=0";
        QTest::newRow("no kind") << "qref://p/s/noext"
                                 << "p"
                                 << "s"
                                 << "noext"
                                 << "noext"
                                 << "" << R() << "qref://p/s/noext" << none;
        // A trailing dot gives an empty kind and drops the dot from the item name, while the full
        // item name keeps it.
        QTest::newRow("trailing dot") << "qref://p/s/x."
                                      << "p"
                                      << "s"
                                      << "x."
                                      << "x"
                                      << "" << R() << "qref://p/s/x." << none;
        // 9223372036854775807 is the largest std::int64_t and still parses.
        QTest::newRow("largest revision")
            << "qref://p/x?r=9223372036854775807"
            << "p"
            << ""
            << "x"
            << "x"
            << "" << R(std::numeric_limits<std::int64_t>::max()) << "qref://p/x"
            << "qref://p/x?r=9223372036854775807";
        // One past the largest value: the revision reads as absent, so there is no revisionQref
        // even though the text has a query and an artifact.
        QTest::newRow("revision past 64 bits") << "qref://p/x?r=9223372036854775808&a=m"
                                               << "p"
                                               << ""
                                               << "x"
                                               << "x"
                                               << "" << R() << "qref://p/x" << none;
        // More digits than any int64 value has still parse here, because the value itself, 42,
        // fits.
        QTest::newRow("many leading zeros") << "qref://p/x?r=000000000000000000000000042"
                                            << "p"
                                            << ""
                                            << "x"
                                            << "x"
                                            << "" << R(42) << "qref://p/x"
                                            << "qref://p/x?r=42";
    }

    void getters() {
        QFETCH(QString, uri);
        const Qref qref(uri);
        QTEST(qref.project(), "project");
        QTEST(qref.space(), "space");
        QTEST(qref.fullItemName(), "fullItemName");
        QTEST(qref.itemName(), "itemName");
        QTEST(qref.kind(), "kind");
        QTEST(qref.revision(), "revision");
        QTEST(qref.itemQref().uri(), "itemQref");
        // A missing revisionQref is compared as the null string held in the row's revisionQref
        // column.
        QTEST(qref.revisionQref().has_value() ? qref.revisionQref()->uri() : QString(),
              "revisionQref");
        // Reading the getters never changes what uri() returns.
        QCOMPARE(qref.uri(), uri);
    }

    void equalityIsExactText() {
        // Equality compares exact text: a differently cased project or a zero-padded revision
        // makes a different Qref, even though "01" and "1" give the same number.
        const Qref a("qref://proj/x.y?r=1");
        QVERIFY(a == Qref(QStringLiteral("qref://proj/x.y?r=1")));
        QVERIFY(a != Qref("qref://Proj/x.y?r=1"));
        QVERIFY(a != Qref("qref://proj/x.y?r=01"));
        QVERIFY(a.itemQref() == Qref("qref://proj/x.y"));
        // a has no artifact, so its revisionQref rebuilds the same text and compares equal through
        // std::optional's comparison with a plain value.
        QVERIFY(a.revisionQref() == a);
    }

    void keysContainers() {
        const QList<Qref> refs{Qref("qref://p/a"), Qref("qref://p/b"), Qref("qref://p/a"),
                               Qref("qref://p/a?r=1").itemQref()};
        const QSet<Qref> qtSet(refs.begin(), refs.end());
        const std::unordered_set<Qref> stdSet(refs.begin(), refs.end());
        QCOMPARE(qtSet.size(), 2);
        QCOMPARE(stdSet.size(), 2u);
        QVERIFY(qtSet.contains(Qref("qref://p/b")));
        QVERIFY(stdSet.count(Qref("qref://p/a")) == 1);
    }
};

QTEST_GUILESS_MAIN(QrefTest)
#include "test_qref.moc"
