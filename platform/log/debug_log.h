#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace quovex::platform {

// Writes one line of the debug log (standard error unless captured).
// Callable from any thread; a line with embedded newlines stays one message.
void debugLog(const QString& message);
void debugLog(std::string_view message);

// While alive, debug lines are collected here instead of reaching standard
// error. Captures nest: the innermost one receives the lines.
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
