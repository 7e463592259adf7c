#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"

namespace quovex::app {

// The address worth checking: trimmed, parsed, http or https with a host, and
// without its user info (credentials never leave with a picture request).
// None for anything else, raw text included.
std::optional<QUrl> usableImageUrl(const std::optional<QString>& text);

// Whether the picture at `url` answers: a HEAD, then a GET unless the HEAD
// said 404, each with a status from 200 to 399 meaning yes. Redirects are
// followed by hand (at most 5, only to http or https); each request gives up
// after `timeout` without progress and after 3 × `timeout` in all, and stops
// as soon as its head arrives, so no body is ever read. Sends no cookie, no
// credential, answers no authentication challenge. Never fails: every failure
// is false.
QCoro::Task<bool> checkImageAvailable(QUrl url, std::chrono::milliseconds timeout,
                                      platform::Clock& clock = platform::systemClock());

}  // namespace quovex::app
