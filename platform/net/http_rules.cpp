#include "platform/net/http_rules.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace quovex::platform {

bool isLoopbackHost(QStringView host) {
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    }
    return host.compare(u"localhost", Qt::CaseInsensitive) == 0 || host == u"127.0.0.1" ||
           host == u"::1";
}

void requireSecureTransport(const QUrl& url, const QString& what) {
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("https") ||
         (scheme == QLatin1String("http") && isLoopbackHost(url.host())))) {
        return;
    }
    throw InsecureTransportError(
        (what +
         QStringLiteral(" must be an https address (plain http only to localhost, "
                        "127.0.0.1 or ::1): ") +
         url.toString())
            .toStdString());
}

void refuseRedirects(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
}

AnswerSizeLimit::AnswerSizeLimit(QNetworkReply* reply) {
    const auto check = [reply, exceeded = exceeded_](qint64 size) {
        if (size > MAX_ANSWER_BYTES && !*exceeded) {
            *exceeded = true;
            reply->abort();
        }
    };
    onHeaders_ = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            check(length.toLongLong());
        }
    });
    onProgress_ = QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                                   [check](qint64 received, qint64) { check(received); });
}

AnswerSizeLimit::~AnswerSizeLimit() {
    QObject::disconnect(onHeaders_);
    QObject::disconnect(onProgress_);
}

QString AnswerSizeLimit::failureText() {
    return QStringLiteral("The answer is larger than %1 MB").arg(MAX_ANSWER_BYTES / (1024 * 1024));
}

}  // namespace quovex::platform
