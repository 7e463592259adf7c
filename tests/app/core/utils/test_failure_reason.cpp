// The plain words a failure view gives for a failed call.
#include <QtTest>

#include <chrono>

#include "app/core/utils/failure_reason.h"
#include "platform/async/timeout.h"
#include "sdk/src/grpc_error.h"

using namespace quovex::app;
using namespace std::chrono_literals;

class FailureReasonTest : public QObject {
    Q_OBJECT
  private slots:
    void failuresInPlainWords_data() {
        QTest::addColumn<int>("kind");  // 0: gRPC, 1: time-out, 2: other
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        // UNAVAILABLE reads as "could not be reached", with the service's message after a colon.
        QTest::newRow("unreachable, with the service's words")
            << 0 << int(grpc::StatusCode::UNAVAILABLE) << "artifacts down"
            << "The asset service could not be reached: artifacts down";
        // With no message the sentence stands alone and ends in a full stop.
        QTest::newRow("slow, without words") << 0 << int(grpc::StatusCode::DEADLINE_EXCEEDED) << ""
                                             << "The asset service did not answer in time.";
        QTest::newRow("words on many lines")
            << 0 << int(grpc::StatusCode::INTERNAL) << "boom\n\n at line 3"
            << "The asset service reported an error: boom at line 3";
        // A time-out gives a fixed sentence; the 20-second bound passed below does not appear in
        // it.
        QTest::newRow("a bound that passed") << 1 << 0 << ""
                                             << "No answer came in time.";
        // Any other exception shows its own text as it is.
        QTest::newRow("anything else") << 2 << 0 << "no client"
                                       << "no client";
    }

    void failuresInPlainWords() {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        std::exception_ptr failure;
        // kind picks the exception type; code is used only for the gRPC case, message for the gRPC
        // and other cases.
        if (kind == 0) {
            failure = std::make_exception_ptr(
                quovex::sdk::GrpcError(grpc::StatusCode(code), message.toStdString()));
        } else if (kind == 1) {
            failure = std::make_exception_ptr(quovex::platform::TimeoutError(20000ms));
        } else {
            failure = std::make_exception_ptr(std::runtime_error(message.toStdString()));
        }
        const QString shown = plainFailureReason(failure);
        QCOMPARE(shown, reason);
        // The raw gRPC error wording must never reach the shown reason, whichever kind failed.
        QVERIFY(!shown.contains("gRPC Error"));
    }
};

QTEST_GUILESS_MAIN(FailureReasonTest)
#include "test_failure_reason.moc"
