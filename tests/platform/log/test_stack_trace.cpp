// Stack traces name their frames: the function, and the file and line where
// the debug information has them, never bare addresses.
#include <QtTest>

#include <QRegularExpression>

#include "platform/log/debug_log.h"
#include "platform/log/stack_trace.h"

namespace {

// Kept out of line and out of the dynamic symbol table: only the debug
// information can name it.
[[gnu::noinline]] QString traceFromAStaticFunction() {
    QString trace = quovex::platform::currentStackTrace();
    asm volatile("" ::: "memory");
    return trace;
}

[[gnu::noinline]] void logFromAStaticFunction() {
    quovex::platform::debugLogWithStackTrace(QStringLiteral("something failed"));
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] quovex::platform::StackSnapshot snapshotFromAStaticFunction() {
    quovex::platform::StackSnapshot snapshot = quovex::platform::StackSnapshot::take();
    asm volatile("" ::: "memory");
    return snapshot;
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

    // The stack is the caller's, although it is described on another thread.
    void aLoggedTraceIsTheCallersStack() {
        quovex::platform::LogCapture log;
        logFromAStaticFunction();
        QTRY_COMPARE(log.lines().size(), 1);
        const QStringList lines = log.lines().first().split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("something failed"));
        QVERIFY2(lines.size() >= 3, qPrintable(log.lines().first()));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("#0 ")), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(1).contains(QStringLiteral("logFromAStaticFunction")),
                 qPrintable(lines.at(1)));
        QVERIFY2(log.lines().first().contains(
                     QStringLiteral("StackTraceTest::aLoggedTraceIsTheCallersStack")),
                 qPrintable(log.lines().first()));
    }

    // Taken here, described later on another thread: still this stack.
    void aSnapshotIsDescribedAsTheStackItWasTakenFrom() {
        const quovex::platform::StackSnapshot snapshot = snapshotFromAStaticFunction();
        QString trace;
        QThread* describer = QThread::create([&] { trace = snapshot.describe(); });
        describer->start();
        QVERIFY(describer->wait());
        delete describer;
        const QStringList lines = trace.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 3, qPrintable(trace));
        QVERIFY2(lines.first().startsWith(QStringLiteral("#0 ")), qPrintable(trace));
        QVERIFY2(lines.first().contains(QStringLiteral("snapshotFromAStaticFunction")),
                 qPrintable(trace));
        QVERIFY2(trace.contains(QStringLiteral(
                     "StackTraceTest::aSnapshotIsDescribedAsTheStackItWasTakenFrom")),
                 qPrintable(trace));
    }
};

QTEST_MAIN(StackTraceTest)
#include "test_stack_trace.moc"
