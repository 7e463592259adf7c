#include "platform/log/stack_trace.h"

#include <QStringList>

#include <execinfo.h>

#include <cstdlib>

namespace quovex::platform {

QString currentStackTrace() {
    constexpr int MAX_FRAMES = 64;
    void* frames[MAX_FRAMES];
    const int count = backtrace(frames, MAX_FRAMES);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols) {
        return {};
    }
    QStringList lines;
    // The first frame is this function.
    for (int i = 1; i < count; ++i) {
        lines.append(QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromLocal8Bit(symbols[i])));
    }
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quovex::platform
