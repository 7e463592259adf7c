/*
 * Builds the error's what() and toString() text by putting "QuovexError: " before the message.
 */
#include "sdk/src/models/quovex_error.h"

namespace quovex::sdk {

QuovexError::QuovexError(const QString& message)
    : std::runtime_error(("QuovexError: " + message).toStdString()), message_(message) {}

QString QuovexError::toString() const {
    return QStringLiteral("QuovexError: ") + message_;
}

}  // namespace quovex::sdk
