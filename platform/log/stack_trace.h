#pragma once

#include <QString>

#include <vector>

namespace quovex::platform {

// The calling thread's stack as text, one frame per line (innermost first).
// Reads the debug information of every module: a tenth of a second, and
// seconds for large ones.
QString currentStackTrace();

// Logs `message`, a newline and the calling thread's stack trace as one debug
// log line. The stack is taken at once and described on a worker thread, so
// a thread that must stay responsive never waits for it; the line follows a
// moment later.
void debugLogWithStackTrace(const QString& message);

// The calling thread's stack, taken at once (cheap) and described later, on
// any thread (slow, as currentStackTrace).
class StackSnapshot {
  public:
    static StackSnapshot take();
    QString describe() const;

  private:
    std::vector<void*> frames_;
};

}  // namespace quovex::platform
