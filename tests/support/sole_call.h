#pragma once

#include <QString>

#include <vector>

#include "tests/support/fake_asset_service.h"
#include "tests/support/wire_text.h"

namespace quovex::test {

// Null when `calls` is exactly one call of `method` whose request is the
// message `requestText` describes; otherwise what was received instead.
inline QString soleCallMismatch(const std::vector<RecordedCall>& calls, const QString& method,
                                const QString& requestText) {
    if (calls.size() != 1) {
        return QString("%1 calls instead of one").arg(calls.size());
    }
    if (QString::fromStdString(calls[0].method) != method) {
        return "a call of " + QString::fromStdString(calls[0].method);
    }
    return differenceFromText(*calls[0].request, requestText);
}

}  // namespace quovex::test
