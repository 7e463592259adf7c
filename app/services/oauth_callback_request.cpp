/*
 * Recognises the OAuth redirect from a raw request head by parsing only its request line. For
 * example, "GET /callback?oauth_token=a HTTP/1.1" yields the query oauth_token=a, while a POST, an
 * extra space or another path yields nothing.
 */
#include "app/services/oauth_callback_request.h"

#include <QList>
#include <QUrl>

namespace quovex::app {

std::optional<QUrlQuery> callbackQuery(const QByteArray& head) {
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArray requestLine = lineEnd < 0 ? head : head.left(lineEnd);
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || parts[0] != "GET" || !parts[2].startsWith("HTTP/")) {
        return std::nullopt;
    }
    const QUrl target = QUrl::fromEncoded(parts[1]);
    if (!target.isValid() || target.path() != QLatin1String("/callback")) {
        return std::nullopt;
    }
    return QUrlQuery(target);
}

}  // namespace quovex::app
