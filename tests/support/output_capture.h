#pragma once

#include <QString>

#include <cstdio>

namespace quovex::test {

// While alive, whatever this process writes to the given stream (stdout or
// stderr, through stdio, iostreams or the file descriptor) goes to a
// temporary file instead; text() reads it back.
class OutputCapture {
  public:
    explicit OutputCapture(std::FILE* stream);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    QString text() const;

  private:
    std::FILE* stream_;
    std::FILE* file_;
    int savedFd_;
};

}  // namespace quovex::test
