/*
 * Turns a stored exception into a short sentence for a failure view. It rethrows the exception_ptr
 * to pick a branch by type. SDK gRPC errors get a phrase for their status code plus the service's
 * own message, and timeouts get a fixed sentence. Anything else goes to the platform's error text,
 * and an empty pointer gives an empty string.
 */
#include "app/core/utils/failure_reason.h"

#include "platform/async/error_text.h"
#include "platform/async/timeout.h"
#include "sdk/src/grpc_error.h"

namespace quovex::app {

namespace {

// Codes that are not listed share the generic phrase, so a new code still yields a sentence.
QString serviceState(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::UNAVAILABLE:
            return QStringLiteral("The asset service could not be reached");
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            return QStringLiteral("The asset service did not answer in time");
        case grpc::StatusCode::UNAUTHENTICATED:
            return QStringLiteral("The asset service did not accept the sign-in");
        case grpc::StatusCode::PERMISSION_DENIED:
            return QStringLiteral("The asset service refused access");
        case grpc::StatusCode::NOT_FOUND:
            return QStringLiteral("The asset service does not know it");
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            return QStringLiteral("The asset service is too busy");
        default:
            return QStringLiteral("The asset service reported an error");
    }
}

}  // namespace

QString plainFailureReason(const std::exception_ptr& failure) {
    // Rethrowing a null exception_ptr is undefined behaviour, so the empty case must return first.
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const sdk::GrpcError& error) {
        // simplified() collapses runs of whitespace and newlines, so a multi-line service message
        // fits on one line: UNAVAILABLE with "connection refused" reads "The asset service could
        // not be reached: connection refused".
        const QString said = QString::fromStdString(error.message()).simplified();
        return said.isEmpty() ? serviceState(error.code()) + QLatin1Char('.')
                              : serviceState(error.code()) + QStringLiteral(": ") + said;
    } catch (const platform::TimeoutError&) {
        return QStringLiteral("No answer came in time.");
    } catch (...) {
        // The original pointer is passed on, so errorText sees the exception exactly as it was
        // stored.
        return platform::errorText(failure);
    }
}

}  // namespace quovex::app
