/*
 * Checks outgoing HTTP addresses and requests before they carry credentials, and limits how much
 * of an answer is read or quoted. requireSecureTransport accepts https anywhere, and plain http
 * only to a host that isLoopbackHost recognises. refuseRedirects switches a request to manual
 * redirect handling. AnswerSizeLimit watches a live reply and aborts it once the body is known to
 * pass MAX_ANSWER_BYTES. quotedAnswer turns text or raw bytes into one bounded line for messages
 * and logs.
 */
#include "platform/net/http_rules.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace quovex::platform {

bool isLoopbackHost(QStringView host) {
    // Strips the brackets so an IPv6 literal written as "[::1]" compares as "::1".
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
    // The lambda captures its own copy of the shared flag. The `!*exceeded` test makes the reply
    // abort at most once, even when both the announced length and the received byte count pass the
    // limit. Example: a Content-Length of 2 MB aborts at the headers, before any body arrives.
    const auto check = [reply, exceeded = exceeded_](qint64 size) {
        if (size > MAX_ANSWER_BYTES && !*exceeded) {
            *exceeded = true;
            reply->abort();
        }
    };
    // The reply is the context object, so each connection also ends when the reply is destroyed.
    onHeaders_ = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, check] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // When there is no Content-Length header, only downloadProgress enforces the limit.
        if (length.isValid()) {
            check(length.toLongLong());
        }
    });
    onProgress_ = QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                                   [check](qint64 received, qint64) { check(received); });
}

// Disconnecting here means that no abort can come from this limit after it is gone, even while the
// reply lives on.
AnswerSizeLimit::~AnswerSizeLimit() {
    QObject::disconnect(onHeaders_);
    QObject::disconnect(onProgress_);
}

QString AnswerSizeLimit::failureText() {
    // Integer division: 1048576 / 1048576 gives "1 MB".
    return QStringLiteral("The answer is larger than %1 MB").arg(MAX_ANSWER_BYTES / (1024 * 1024));
}

namespace {

// `start` (the beginning of the text; `more`: the text goes on) on one line.
QString quoted(const QString& start, bool more) {
    // simplified() turns runs of whitespace, newlines included, into single spaces and trims the
    // ends. Any control or format characters left over are then replaced by spaces.
    QString line = start.simplified();
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            c = QLatin1Char(' ');
        }
    }
    // Example: a 250-character line that does not go on is returned whole. A 400-character line
    // becomes its first 300 characters followed by "…".
    if (!more && line.size() <= MAX_QUOTED_ANSWER_CHARS) {
        return line;
    }
    qsizetype cut = std::min(line.size(), MAX_QUOTED_ANSWER_CHARS);
    // Moves the cut back one place when it would fall right after a high surrogate, so the quote
    // never ends on half a surrogate pair.
    if (cut > 0 && line.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return line.left(cut) + QStringLiteral("…");
}

// Enough of the start for the quote, even where whitespace collapses or a
// character takes four bytes.
constexpr qsizetype QUOTE_SOURCE = MAX_QUOTED_ANSWER_CHARS * 4;

}  // namespace

QString quotedAnswer(const QString& text) {
    // When the text is longer than QUOTE_SOURCE, the ellipsis is always added, even if the
    // collapsed start would fit within the limit.
    return quoted(text.left(QUOTE_SOURCE), text.size() > QUOTE_SOURCE);
}

QString quotedAnswer(const QByteArray& body) {
    // The cut is counted in bytes here. At most four bytes per character, 1200 bytes still decode
    // to enough characters for a 300-character quote.
    return quoted(QString::fromUtf8(body.left(QUOTE_SOURCE)), body.size() > QUOTE_SOURCE);
}

}  // namespace quovex::platform
