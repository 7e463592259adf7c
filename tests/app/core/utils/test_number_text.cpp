/*
 * Data-driven Qt tests pin down three text helpers: a lenient integer parser, a lenient real
 * parser, and a writer of the shortest real text. Each `_data` slot builds a table of named rows.
 * QtTest then runs the slot of the same name without `_data` once per row; that slot fetches the
 * columns and compares them with the helper's result. For the parsers a row says whether parsing
 * should succeed, and its value is compared only when it should.
 */
#include <QtTest>

#include <limits>

#include "app/core/utils/number_text.h"

using namespace quovex::app;

class NumberTextTest : public QObject {
    Q_OBJECT
  private slots:
    // Accepted integer text may have surrounding white space, one sign, leading zeros and a `0x`
    // or `0X` prefix with hex digits in either case. Empty or blank text, a lone sign or prefix,
    // stray characters, inner spaces, a decimal point and out-of-range values are all rejected.
    void parsesLenientIntegers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "42" << true << qint64(42);
        QTest::newRow("white space and sign") << " \t-7 \n" << true << qint64(-7);
        QTest::newRow("plus sign") << "+5" << true << qint64(5);
        QTest::newRow("leading zeros") << "007" << true << qint64(7);
        QTest::newRow("hexadecimal") << "0x1F" << true << qint64(31);
        QTest::newRow("hexadecimal, capital X and digits") << "0XfF" << true << qint64(255);
        QTest::newRow("negative hexadecimal") << "-0x10" << true << qint64(-16);
        QTest::newRow("largest") << "9223372036854775807" << true
                                 << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << "-9223372036854775808" << true
                                  << std::numeric_limits<qint64>::min();
        // 9223372036854775808 is 2^63, one past the qint64 maximum, so decimal text is
        // range-checked and not wrapped.
        QTest::newRow("one above the largest") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("2^64 - 1") << "18446744073709551615" << false << qint64(0);
        QTest::newRow("far too large") << "99999999999999999999999" << false << qint64(0);
        // Hexadecimal text is read as a 64-bit pattern: all sixteen F digits set every bit, which
        // as a two's-complement qint64 is -1. The decimal 2^64 - 1 row above is rejected instead.
        QTest::newRow("64-bit hexadecimal reads as signed bits")
            << "0xFFFFFFFFFFFFFFFF" << true << qint64(-1);
        // Seventeen hex digits make 2^64, which needs 65 bits, so this is rejected.
        QTest::newRow("hexadecimal beyond 64 bits") << "0x10000000000000000" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("blank") << "   " << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("prefix only") << "0x" << false << qint64(0);
        QTest::newRow("trailing letters") << "12a" << false << qint64(0);
        QTest::newRow("inner space") << "1 2" << false << qint64(0);
        QTest::newRow("real") << "1.0" << false << qint64(0);
        QTest::newRow("two signs") << "--1" << false << qint64(0);
        // Characters that Unicode classes as digits but that are not ASCII are not accepted.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("١٢") << false << qint64(0);
    }
    void parsesLenientIntegers() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(qint64, value);
        const auto parsed = parseLenientInteger(text);
        QCOMPARE(parsed.has_value(), parses);
        // Rows that should fail carry no checked value, so their value column is never compared.
        if (parses) {
            QCOMPARE(*parsed, value);
        }
    }

    // A real needs a digit on at least one side of the point, and an exponent needs digits.
    // Infinity and NaN words, hexadecimal, values beyond the double range and a comma as the
    // decimal mark are rejected.
    void parsesLenientReals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<double>("value");
        QTest::newRow("fraction") << " 7.5 " << true << 7.5;
        QTest::newRow("whole") << "7" << true << 7.0;
        QTest::newRow("exponent") << "-1e3" << true << -1000.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("plus sign") << "+2.25" << true << 2.25;
        QTest::newRow("words") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("point only") << "." << false << 0.0;
        QTest::newRow("exponent without digits") << "1e" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("not a number") << "nan" << false << 0.0;
        QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
        // 1e400 is above the largest finite double (about 1.8e308), so it is rejected rather than
        // read as infinity.
        QTest::newRow("overflow") << "1e400" << false << 0.0;
        QTest::newRow("comma") << "7,5" << false << 0.0;
    }
    void parsesLenientReals() {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        QFETCH(double, value);
        const auto parsed = parseLenientReal(text);
        QCOMPARE(parsed.has_value(), parses);
        if (parses) {
            // Every expected value in the table is an exact binary fraction, so the comparison
            // does not depend on rounding.
            QCOMPARE(*parsed, value);
        }
    }

    // The writer gives the shortest digits that read back to the same double and always shows a
    // fraction or an exponent, so whole values get `.0` and -0.0 keeps its sign. Plain notation is
    // used from 1e-6 up to below 1e21. Outside that range it uses an exponent with an explicit
    // sign, as in `e+21` and `e-7`.
    void writesShortestRealText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 7.0 << "7.0";
        QTest::newRow("half") << 7.5 << "7.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        // 1/3 needs 16 significant digits to read back exactly.
        QTest::newRow("third") << 1.0 / 3.0 << "0.3333333333333333";
        QTest::newRow("negative") << -2.25 << "-2.25";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        // 1e20 is still written out as 21 digits; the switch to an exponent comes at 1e21.
        QTest::newRow("large whole") << 1e20 << "100000000000000000000.0";
        QTest::newRow("exponent from 1e21") << 1e21 << "1e+21";
        QTest::newRow("exponent with digits") << 1.5e22 << "1.5e+22";
        QTest::newRow("small") << 0.000001 << "0.000001";
        // 1.5e-7 is below the 1e-6 limit of plain notation.
        QTest::newRow("smaller uses exponent") << 1.5e-7 << "1.5e-7";
        QTest::newRow("long fraction") << 123456789.125 << "123456789.125";
    }
    void writesShortestRealText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(shortestRealText(value), text);
    }
};

// The macro builds a `main` around a QCoreApplication with no GUI. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(NumberTextTest)
#include "test_number_text.moc"
