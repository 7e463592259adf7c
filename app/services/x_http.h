#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;

// The one way requests to X are sent, for the connection and for posting:
// no redirect is followed, no answer is read past 1 MB, and a connection
// that moves no bytes for the inactivity limit is given up.
namespace quovex::app::xhttp {

inline constexpr std::chrono::milliseconds DEFAULT_INACTIVITY_LIMIT{60000};

// No HTTP answer arrived (network failure, time-out, answer too large).
class TransportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Answer {
    int status = 0;
    QByteArray body;
};

// A request with the rules above applied.
QNetworkRequest request(const QUrl& url, const QByteArray& authorization,
                        std::chrono::milliseconds inactivityLimit);

// Sends and waits; throws TransportError when no HTTP answer came back. An
// upload device or multipart must outlive the call.
QCoro::Task<Answer> get(QNetworkAccessManager& http, QNetworkRequest request);
QCoro::Task<Answer> post(QNetworkAccessManager& http, QNetworkRequest request, QByteArray body);
QCoro::Task<Answer> post(QNetworkAccessManager& http, QNetworkRequest request,
                         QHttpMultiPart* multipart);

}  // namespace quovex::app::xhttp
