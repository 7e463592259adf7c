// Stack traces name their frames: the function, and the file and line where
// the debug information has them, never bare addresses.
#include <QtTest>

#include <QRegularExpression>

#include "platform/log/stack_trace.h"

namespace {

// Kept out of line and out of the dynamic symbol table: only the debug
// information can name it.
[[gnu::noinline]] QString traceFromAStaticFunction() {
    QString trace = quovex::platform::currentStackTrace();
    asm volatile("" ::: "memory");
    return trace;
}

}  // namespace

class StackTraceTest : public QObject {
    Q_OBJECT
  private slots:
    void framesAreNamedWithTheirSourceLines() {
        const QString trace = traceFromAStaticFunction();
        const QStringList lines = trace.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 3, qPrintable(trace));
        QVERIFY2(lines.first().startsWith(QStringLiteral("#0 ")), qPrintable(trace));
        QVERIFY2(lines.first().contains(QStringLiteral("traceFromAStaticFunction")),
                 qPrintable(trace));
        QVERIFY2(lines.first().contains(QStringLiteral("test_stack_trace.cpp:")),
                 qPrintable(trace));
        QVERIFY2(
            trace.contains(QStringLiteral("StackTraceTest::framesAreNamedWithTheirSourceLines")),
            qPrintable(trace));
        // Library frames without line tables still name their function.
        QVERIFY2(trace.contains(QStringLiteral("QTest::qExec")), qPrintable(trace));
        static const QRegularExpression bare(QStringLiteral(R"(\(\+0x[0-9a-f]+\))"));
        QVERIFY2(!trace.contains(bare), qPrintable(trace));
    }
};

QTEST_MAIN(StackTraceTest)
#include "test_stack_trace.moc"
