/*
 * Points a stdio stream's file descriptor at an anonymous temporary file while the capture lives
 * and restores the saved descriptor on destruction; text() reads the file back without moving the
 * write position.
 */
#include "tests/support/output_capture.h"

#include <unistd.h>

#include <QByteArray>
#include <stdexcept>

namespace quovex::test {

OutputCapture::OutputCapture(std::FILE* stream) : stream_(stream), file_(std::tmpfile()) {
    if (!file_) {
        throw std::runtime_error("OutputCapture: no temporary file");
    }
    // Flushing first sends output buffered before the capture to the real stream, not the file.
    std::fflush(stream_);
    savedFd_ = ::dup(::fileno(stream_));
    ::dup2(::fileno(file_), ::fileno(stream_));
}

OutputCapture::~OutputCapture() {
    std::fflush(stream_);
    ::dup2(savedFd_, ::fileno(stream_));
    ::close(savedFd_);
    std::fclose(file_);
}

QString OutputCapture::text() const {
    std::fflush(stream_);
    QByteArray bytes;
    const long end = ::lseek(::fileno(file_), 0, SEEK_END);
    bytes.resize(end);
    if (end > 0) {
        ::pread(::fileno(file_), bytes.data(), static_cast<size_t>(end), 0);
    }
    return QString::fromUtf8(bytes);
}

}  // namespace quovex::test
