#pragma once

#include <QByteArray>
#include <QUrlQuery>

#include <optional>

namespace quovex::app {

// The query of a request head's first line when it is "GET /callback?... HTTP/x";
// nothing for any other request. `head` is the bytes up to the blank line.
std::optional<QUrlQuery> callbackQuery(const QByteArray& head);

}  // namespace quovex::app
