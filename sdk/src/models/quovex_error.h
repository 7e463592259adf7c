#pragma once

#include <QString>

#include <stdexcept>

namespace quovex::sdk {

// The client's own failure (as opposed to a call's GrpcError); what() gives
// the text form.
class QuovexError : public std::runtime_error {
  public:
    explicit QuovexError(const QString& message);

    const QString& message() const { return message_; }
    // "QuovexError: " followed by the message.
    QString toString() const;

  private:
    QString message_;
};

}  // namespace quovex::sdk
