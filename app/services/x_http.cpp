/*
 * Sends the HTTP requests to X. request() refuses redirects, sets the inactivity time-out and adds
 * the Authorization header. get and post hand each reply straight to finish, which waits for it,
 * enforces the answer size limit and turns a reply with no HTTP status into a TransportError. Each
 * reply is held by a unique_ptr whose deleter defers deletion to the event loop.
 */
#include "app/services/x_http.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

#include "platform/net/http_rules.h"

namespace quovex::app::xhttp {

namespace {

// A reply is released only once the network code is done with it: deleting
// it while its finished signal is still being delivered corrupts Qt's state.
struct DeleteLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using Reply = std::unique_ptr<QNetworkReply, DeleteLater>;

QCoro::Task<Answer> finish(Reply reply) {
    const platform::AnswerSizeLimit sizeLimit(reply.get());
    // A reply that has already finished emits no further finished signal, so the wait is skipped.
    if (!reply->isFinished()) {
        co_await qCoro(reply.get()).waitForFinished();
    }
    if (sizeLimit.exceeded()) {
        throw TransportError(platform::AnswerSizeLimit::failureText().toStdString());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came at all. An error status such as 401 is still returned as
    // an Answer, not thrown.
    if (!status.isValid()) {
        throw TransportError(reply->errorString().toStdString());
    }
    co_return Answer{status.toInt(), reply->readAll()};
}

}  // namespace

QNetworkRequest request(const QUrl& url, const QByteArray& authorization,
                        std::chrono::milliseconds inactivityLimit) {
    QNetworkRequest request(url);
    platform::refuseRedirects(request);
    // Qt takes the limit as an int of milliseconds; the default gives 60000.
    request.setTransferTimeout(static_cast<int>(inactivityLimit.count()));
    request.setRawHeader("Authorization", authorization);
    return request;
}

QCoro::Task<Answer> get(QNetworkAccessManager& http, QNetworkRequest request) {
    // The reply is wrapped at once, so it is released even if finish throws.
    return finish(Reply(http.get(request)));
}

QCoro::Task<Answer> post(QNetworkAccessManager& http, QNetworkRequest request, QByteArray body) {
    return finish(Reply(http.post(request, body)));
}

QCoro::Task<Answer> post(QNetworkAccessManager& http, QNetworkRequest request,
                         QHttpMultiPart* multipart) {
    return finish(Reply(http.post(request, multipart)));
}

}  // namespace quovex::app::xhttp
