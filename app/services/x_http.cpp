#include "app/services/x_http.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

#include "platform/net/http_rules.h"

namespace quovex::app::xhttp {

namespace {

QCoro::Task<Answer> finish(std::unique_ptr<QNetworkReply> reply) {
    const platform::AnswerSizeLimit sizeLimit(reply.get());
    if (!reply->isFinished()) {
        co_await qCoro(reply.get()).waitForFinished();
    }
    if (sizeLimit.exceeded()) {
        throw TransportError(platform::AnswerSizeLimit::failureText().toStdString());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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
    request.setTransferTimeout(static_cast<int>(inactivityLimit.count()));
    request.setRawHeader("Authorization", authorization);
    return request;
}

QCoro::Task<Answer> get(QNetworkAccessManager& http, QNetworkRequest request) {
    return finish(std::unique_ptr<QNetworkReply>(http.get(request)));
}

QCoro::Task<Answer> post(QNetworkAccessManager& http, QNetworkRequest request, QByteArray body) {
    return finish(std::unique_ptr<QNetworkReply>(http.post(request, body)));
}

QCoro::Task<Answer> post(QNetworkAccessManager& http, QNetworkRequest request,
                         QHttpMultiPart* multipart) {
    return finish(std::unique_ptr<QNetworkReply>(http.post(request, multipart)));
}

}  // namespace quovex::app::xhttp
