#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <memory>
#include <stdexcept>

class QNetworkReply;
class QNetworkRequest;

// The rules of our HTTP requests to the control plane and the identity
// service: credentials never travel in clear beyond this machine nor follow a
// redirect, and no answer is read past a fixed size.
namespace quovex::platform {

// Answers of these services are small; anything near this is hostile.
inline constexpr qint64 MAX_ANSWER_BYTES = 1024 * 1024;

// A configured address that would send credentials in clear.
class InsecureTransportError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// localhost, 127.0.0.1 or ::1 (with or without brackets).
bool isLoopbackHost(QStringView host);

// Throws InsecureTransportError unless `url` is https, or http to a loopback
// host; `what` names the setting in the message.
void requireSecureTransport(const QUrl& url, const QString& what);

// A 3xx then arrives as the answer itself, so a credential never follows it.
void refuseRedirects(QNetworkRequest& request);

// What a message or a log line may quote of an answer: its text on one line,
// at most this many characters, an ellipsis marking the cut.
inline constexpr qsizetype MAX_QUOTED_ANSWER_CHARS = 300;
QString quotedAnswer(const QString& text);
QString quotedAnswer(const QByteArray& body);

// Aborts the reply as soon as its body is known to pass MAX_ANSWER_BYTES
// (announced length or bytes received).
class AnswerSizeLimit {
  public:
    explicit AnswerSizeLimit(QNetworkReply* reply);
    ~AnswerSizeLimit();
    AnswerSizeLimit(const AnswerSizeLimit&) = delete;
    AnswerSizeLimit& operator=(const AnswerSizeLimit&) = delete;

    bool exceeded() const { return *exceeded_; }
    // "The answer is larger than 1 MB"
    static QString failureText();

  private:
    std::shared_ptr<bool> exceeded_ = std::make_shared<bool>(false);
    QMetaObject::Connection onHeaders_;
    QMetaObject::Connection onProgress_;
};

}  // namespace quovex::platform
