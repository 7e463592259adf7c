#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace quovex::platform {

// Writes one line of the debug log (standard error unless captured).
// Callable from any thread; a line with embedded newlines stays one message.
void debugLog(const QString& message);
void debugLog(std::string_view message);

// A line that is written later, on another thread (a stack trace being
// described): between the two calls a new capture waits for it, so that a
// line of what came before never lands in a capture made after.
void beginLateLine();
void endLateLine();

// While alive, debug lines are collected here instead of reaching standard
// error. Captures nest: the innermost one receives the lines. Made only once
// every late line begun before it has been written.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& fragment) const;
    void clear();

  private:
    friend void appendCaptured(LogCapture*, const QString&);
    LogCapture* previous_;
    QStringList lines_;
};

}  // namespace quovex::platform
