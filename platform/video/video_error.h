#pragma once

#include <QString>

#include <stdexcept>

namespace quovex::platform {

// Failure of the video engine or of one of its players.
class VideoError : public std::runtime_error {
  public:
    explicit VideoError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    QString message() const { return message_; }

  private:
    QString message_;
};

}  // namespace quovex::platform
