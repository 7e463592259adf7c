/*
 * Gives the qref tests one source for the rejection reasons and the full message format, and turns
 * validateQref's throw or return into a string that can be compared.
 */
#pragma once

#include <QString>
#include <QStringView>

#include "sdk/src/qref.h"

namespace quovex::sdk::testing {

inline const QString kTraversal = QStringLiteral("path traversal (..) not allowed");
inline const QString kControl = QStringLiteral("control characters not allowed");
inline const QString kFormat = QStringLiteral("must be format qref://project/space/item.kind");

inline QString rejection(QStringView uri, const QString& reason) {
    return QStringLiteral("Invalid qref URI '") + uri.toString() + QStringLiteral("': ") + reason;
}

// The message validateQref throws, or a null string when it accepts.
inline QString validationOutcome(QStringView uri) {
    try {
        validateQref(uri);
        return {};
    } catch (const QrefValidationError& error) {
        return error.message();
    }
}

}  // namespace quovex::sdk::testing
