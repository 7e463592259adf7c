/*
 * Writes debug lines, after credential redaction, to standard error or to the innermost live
 * LogCapture, all under one process-wide mutex. Captures form a chain through activeCapture and
 * each capture's previous_. A new capture waits on a condition variable until the late-line count
 * kept by beginLateLine and endLateLine is back to zero. The mutex and the condition variable are
 * allocated once and never freed.
 */
#include "platform/log/debug_log.h"

#include <QRegularExpression>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace quovex::platform {

namespace {
// Never destroyed: background work may still log while statics are torn down at exit.
std::mutex& logMutex() {
    static auto* m = new std::mutex;
    return *m;
}
// The innermost capture, or null; read and changed only with logMutex() held.
LogCapture* activeCapture = nullptr;
int lateLines = 0;  // guarded by logMutex()
// Paired with lateLines: endLateLine signals it and waiting capture constructors recheck the
// count.
std::condition_variable_any& lateLinesWritten() {
    static auto* c = new std::condition_variable_any;
    return *c;
}

// Answers of other services end up in log lines and may echo a credential.
QString withoutCredentials(const QString& message) {
    // Group 1 keeps the word Bearer, so "Bearer abc.def" becomes "Bearer [redacted]".
    static const QRegularExpression bearer(QStringLiteral(R"(\b(Bearer)\s+[A-Za-z0-9._~+/=-]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(
        QStringLiteral(R"(\beyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"));
    // An OAuth 1.0a header carries the token and the signature: all of it goes.
    static const QRegularExpression oauthHeader(QStringLiteral(R"(\b(OAuth)\s+oauth_[^\r\n]*)"));
    // X's token answers are form or JSON texts: name=value, name="value", "name":"value".
    static const QRegularExpression oauthValue(QStringLiteral(
        R"(\b(oauth_token_secret|oauth_token|oauth_verifier)("?\s*[=:]\s*"?)[^&\s"',;}]+)"));
    // Cheap substring checks let most lines skip the regular expressions; each pattern needs one
    // of these fragments to match at all.
    const bool mayHoldJwt = message.contains(QLatin1String("eyJ")) ||
                            message.contains(QLatin1String("bearer"), Qt::CaseInsensitive);
    const bool mayHoldOAuth = message.contains(QLatin1String("oauth"), Qt::CaseInsensitive);
    if (!mayHoldJwt && !mayHoldOAuth) {
        return message;
    }
    QString redacted = message;
    if (mayHoldJwt) {
        redacted.replace(bearer, QStringLiteral("\\1 [redacted]"));
        redacted.replace(jwt, QStringLiteral("[redacted]"));
    }
    if (mayHoldOAuth) {
        redacted.replace(oauthHeader, QStringLiteral("\\1 [redacted]"));
        // Keeps the name and separator: "oauth_token=abc&x=1" becomes
        // "oauth_token=[redacted]&x=1", and "\"oauth_token\":\"abc\"" keeps its quotes around
        // [redacted].
        redacted.replace(oauthValue, QStringLiteral("\\1\\2[redacted]"));
    }
    return redacted;
}
}  // namespace

// A friend of LogCapture so it can reach lines_; it is only called from debugLog, with logMutex()
// held.
void appendCaptured(LogCapture* capture, const QString& line) {
    capture->lines_.append(line);
}

void debugLog(const QString& rawMessage) {
    // Redaction runs before the lock is taken, which keeps the regular-expression work out of the
    // critical section.
    const QString message = withoutCredentials(rawMessage);
    std::lock_guard lock(logMutex());
    if (activeCapture) {
        appendCaptured(activeCapture, message);
        return;
    }
    const QByteArray bytes = message.toUtf8();
    // The message, its newline and the flush all happen under the lock, so lines from different
    // threads never interleave.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void debugLog(std::string_view message) {
    debugLog(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
}

void beginLateLine() {
    std::lock_guard lock(logMutex());
    ++lateLines;
}

void endLateLine() {
    {
        std::lock_guard lock(logMutex());
        --lateLines;
    }
    // Notified after unlocking, so woken constructors can take the mutex at once and recheck the
    // count.
    lateLinesWritten().notify_all();
}

LogCapture::LogCapture() {
    std::unique_lock lock(logMutex());
    // Blocks until every late line begun earlier has been written, then links in under the same
    // lock.
    lateLinesWritten().wait(lock, [] { return lateLines == 0; });
    previous_ = activeCapture;
    activeCapture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(logMutex());
    // Restores the previous capture only when this one is still the innermost.
    if (activeCapture == this) {
        activeCapture = previous_;
    }
}

// Returns a copy taken under the lock, since debugLog may append from another thread.
QStringList LogCapture::lines() const {
    std::lock_guard lock(logMutex());
    return lines_;
}

bool LogCapture::contains(const QString& fragment) const {
    std::lock_guard lock(logMutex());
    for (const QString& line : lines_) {
        if (line.contains(fragment)) {
            return true;
        }
    }
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(logMutex());
    lines_.clear();
}

}  // namespace quovex::platform
