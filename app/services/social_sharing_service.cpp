/*
 * Posts text to X, optionally after uploading one image or video, and reads stored account JSON
 * and media file kinds. postToTwitter builds a Session that holds the config, the OAuth 1 signer,
 * the token pair, the options and the network manager; every request goes through it. An image
 * goes up as one multipart request carrying base64 data. A video goes up through INIT, then APPEND
 * segments, then FINALIZE, then STATUS polling. If the media upload fails, there is no media id,
 * but the tweet is still sent and the result is marked mediaSkipped. Failures while posting become
 * ShareResult failures rather than exceptions.
 */
#include "app/services/social_sharing_service.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "app/services/x_answers.h"
#include "platform/async/background_worker.h"
#include "platform/async/shared_future.h"
#include "platform/json/json_parse.h"
#include "platform/log/debug_log.h"
#include "platform/log/stack_trace.h"

namespace quovex::app {

namespace {

using json::Json;
using namespace std::chrono_literals;

// Joined to uploadBaseUrl by Session::uploadUrl; every upload command (single image, INIT, APPEND,
// FINALIZE, STATUS) targets this one path.
const char* const UPLOAD_PATH = "/1.1/media/upload.json";

// Thrown when the media file cannot be read or its size changes; _uploadTwitterMedia catches it,
// logs it and reports no media id.
class UploadFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Lowercases the path, then takes the text after the last dot, so "clip.MP4" gives "mp4"; a path
// with no dot gives the whole lowercased path, e.g. "README" gives "readme".
QString extensionOf(const QString& path) {
    const QString lower = path.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? lower : lower.mid(dot + 1);
}

// The size of a regular file; none for a directory, a FIFO, a device or nothing.
std::optional<qint64> regularFileSize(const QString& path) {
    // The error_code overloads keep the filesystem calls from throwing; any error is treated as
    // "no size".
    std::error_code error;
    // Converts to the local 8-bit file-name encoding that QFile uses, so both APIs see the same
    // file.
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    if (!std::filesystem::is_regular_file(native, error) || error) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(native, error);
    if (error) {
        return std::nullopt;
    }
    return static_cast<qint64>(size);
}

// Reads `length` bytes at `offset` of a file known to have `expectedSize`
// bytes into `target`; a change of size fails it.
void readInto(char* target, const QString& path, qint64 expectedSize, qint64 offset,
              qint64 length) {
    // Reopens the file on each read and compares its size with the one checked earlier, so a file
    // that grew or shrank between segments fails instead of mixing old and new bytes; a short read
    // fails too.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != expectedSize || !file.seek(offset) ||
        file.read(target, length) != length) {
        throw UploadFailure("The media file changed or cannot be read");
    }
}

QByteArray readPart(const QString& path, qint64 expectedSize, qint64 offset, qint64 length) {
    // Left uninitialized because readInto either fills all `length` bytes or throws.
    QByteArray bytes(length, Qt::Uninitialized);
    readInto(bytes.data(), path, expectedSize, offset, length);
    return bytes;
}

// Takes the body by value so it can be moved into the background parse.
QCoro::Task<Json> decode(QByteArray body) {
    co_return co_await platform::runInBackground(xanswers::parse, std::move(body));
}

// A multipart/form-data body built in one piece: posting it as bytes lets
// the network thread send it straight from the buffer.
class MultipartBody {
  public:
    // The boundary is "quovex-" followed by a fresh nonce, so each body gets its own delimiter.
    MultipartBody() : boundary_("quovex-" + generateNonce().toLatin1()) {}

    void addField(const QByteArray& name, const QByteArray& value) {
        // Each field part is a delimiter line, a Content-Disposition header, a blank line, the
        // value, and CRLF.
        parts_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + name +
                  "\"\r\n\r\n" + value + "\r\n";
    }
    // The part's content is read from the file straight into the body.
    void addFileSegment(const QByteArray& name, const QByteArray& fileName, const QByteArray& type,
                        const QString& path, qint64 fileSize, qint64 offset, qint64 length) {
        parts_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + name +
                  "\"; filename=\"" + fileName + "\"\r\nContent-Type: " + type + "\r\n\r\n";
        // The buffer is grown to its final size first; the file bytes are then read straight into
        // it with no intermediate copy. The extra reserve covers the trailing CRLF and the closing
        // delimiter that take() adds.
        const qsizetype start = parts_.size();
        parts_.reserve(start + length + boundary_.size() + 16);
        parts_.resize(start + length);
        readInto(parts_.data() + start, path, fileSize, offset, length);
        parts_ += "\r\n";
    }
    QByteArray contentType() const { return "multipart/form-data; boundary=" + boundary_; }
    // Appends the closing "--boundary--" and moves the buffer out, so it must be the last call on
    // the body.
    QByteArray take() {
        parts_ += "--" + boundary_ + "--\r\n";
        return std::move(parts_);
    }

  private:
    QByteArray boundary_;
    QByteArray parts_;
};

// URL-encoded form: each name and value is percent-encoded, and the pairs are joined by '&' in the
// container's iteration order.
QByteArray formBody(const OAuthParameters& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QString errorText(const std::exception& error) {
    return QString::fromStdString(platform::jsonFailureText(error));
}

// What one post needs on the way.
struct Session {
    XApiConfig config;
    OAuth1Signer signer;
    QString token;
    QString secret;
    SocialSharingService::Options options;
    QNetworkAccessManager* http;

    QUrl uploadUrl() const {
        return XApiConfig::endpoint(config.uploadBaseUrl, QString::fromLatin1(UPLOAD_PATH));
    }

    // Builds the OAuth 1 Authorization header. `signedExtras` are the form or query parameters
    // that must enter the signature; multipart bodies are not part of an OAuth 1 signature, so
    // postMultipart passes none.
    QNetworkRequest request(const QByteArray& method, const QUrl& url,
                            const OAuthParameters& signedExtras = {}) const {
        return xhttp::request(url,
                              signer.authorization({.method = method,
                                                    .url = url,
                                                    .token = token,
                                                    .tokenSecret = secret,
                                                    .signedExtras = signedExtras}),
                              options.inactivityLimit);
    }

    QCoro::Task<xhttp::Answer> postMultipart(MultipartBody body) const {
        QNetworkRequest request = this->request("POST", uploadUrl());
        request.setHeader(QNetworkRequest::ContentTypeHeader, body.contentType());
        co_return co_await xhttp::post(*http, request, body.take());
    }

    // The same fields are both signed and sent as the body, so the signature matches what the
    // server receives.
    QCoro::Task<xhttp::Answer> postForm(OAuthParameters fields) const {
        QNetworkRequest form = request("POST", uploadUrl(), fields);
        form.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        co_return co_await xhttp::post(*http, form, formBody(fields));
    }
};

// The size limit is checked before any byte is read. The whole file is read off the calling thread
// and sent base64-encoded in one media_data field. A status of 200 or 202 counts as success.
QCoro::Task<std::optional<QString>> _uploadTwitterImage(const Session& session, QString path,
                                                        qint64 size) {
    if (size > SocialSharingService::MAX_IMAGE_BYTES) {
        co_return std::nullopt;
    }
    const QByteArray bytes = co_await platform::runInBackground(readPart, path, size, 0, size);
    MultipartBody multipart;
    multipart.addField("media_data", bytes.toBase64());
    const xhttp::Answer answer = co_await session.postMultipart(std::move(multipart));
    if (answer.status != 200 && answer.status != 202) {
        co_return std::nullopt;
    }
    co_return xanswers::mediaIdOf(co_await decode(answer.body));
}

// Declares the total byte count and the media type up front; the media id in the answer ties the
// later APPEND, FINALIZE and STATUS calls together.
QCoro::Task<std::optional<QString>> _twitterChunkedInit(const Session& session, qint64 size,
                                                        QString mediaType) {
    const xhttp::Answer answer = co_await session.postForm({
        {QStringLiteral("command"), QStringLiteral("INIT")},
        {QStringLiteral("total_bytes"), QString::number(size)},
        {QStringLiteral("media_type"), mediaType},
        {QStringLiteral("media_category"), QStringLiteral("tweet_video")},
    });
    if (answer.status != 200 && answer.status != 202) {
        co_return std::nullopt;
    }
    co_return xanswers::mediaIdOf(co_await decode(answer.body));
}

// One APPEND request's body, segment included (read on a worker thread).
MultipartBody appendBody(QString mediaId, int index, QString path, qint64 size, qint64 offset) {
    // The last segment is only the remainder. Example: for 12,582,912 bytes the offsets are 0,
    // 5,242,880 and 10,485,760, and the last length is 2,097,152.
    const qint64 length = std::min(SocialSharingService::SEGMENT_BYTES, size - offset);
    MultipartBody multipart;
    multipart.addField("command", "APPEND");
    multipart.addField("media_id", mediaId.toUtf8());
    multipart.addField("segment_index", QByteArray::number(index));
    multipart.addFileSegment("media", "chunk", "application/octet-stream", path, size, offset,
                             length);
    return multipart;
}

QCoro::Task<bool> _twitterChunkedAppend(const Session& session, MultipartBody body) {
    const xhttp::Answer answer = co_await session.postMultipart(std::move(body));
    // 200 and 204 are the only statuses accepted for a segment.
    co_return answer.status == 200 || answer.status == 204;
}

QCoro::Task<bool> _twitterCheckProcessingStatus(const Session& session, QString mediaId) {
    QUrl url = session.uploadUrl();
    // The query is written by hand with a percent-encoded id, and the same two pairs are passed as
    // signed extras, so the signature covers exactly what is sent.
    url.setQuery(QStringLiteral("command=STATUS&media_id=") + percentEncode(mediaId),
                 QUrl::StrictMode);
    const OAuthParameters extras = {{QStringLiteral("command"), QStringLiteral("STATUS")},
                                    {QStringLiteral("media_id"), mediaId}};
    // Makes at most MAX_STATUS_CHECKS (30) requests. Between them it waits the server-given
    // checkAfter on the injectable clock. Running out of checks counts as failure.
    for (int check = 0; check < SocialSharingService::MAX_STATUS_CHECKS; ++check) {
        const xhttp::Answer answer =
            co_await xhttp::get(*session.http, session.request("GET", url, extras));
        if (answer.status != 200) {
            platform::debugLog(
                QStringLiteral("Twitter STATUS check failed: %1").arg(answer.status));
            co_return false;
        }
        const xanswers::Processing processing =
            xanswers::processingOf(co_await decode(answer.body));
        if (processing.state == xanswers::Processing::State::done) {
            co_return true;
        }
        if (processing.state == xanswers::Processing::State::failed) {
            platform::debugLog(QStringLiteral("Twitter video processing failed: ") +
                               processing.error);
            co_return false;
        }
        co_await session.options.clock->sleep(processing.checkAfter);
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> _uploadTwitterVideoChunked(const Session& session, QString path,
                                                               qint64 size, QString mediaType) {
    // The limit is checked before INIT, so an oversized video never opens a server-side upload.
    if (size > SocialSharingService::MAX_VIDEO_BYTES) {
        co_return std::nullopt;
    }
    const std::optional<QString> mediaId = co_await _twitterChunkedInit(session, size, mediaType);
    if (!mediaId) {
        co_return std::nullopt;
    }
    // The next segment is read while the current one goes up; at most two
    // are held at a time.
    const auto readAt = [id = *mediaId, path, size](int index, qint64 offset) {
        return platform::SharedFuture<MultipartBody>::fromTask(
            platform::runInBackground(appendBody, id, index, path, size, offset));
    };
    platform::SharedFuture<MultipartBody> next = readAt(0, 0);
    int index = 0;
    // Each pass awaits the body prepared earlier, starts reading the next segment, and only then
    // uploads the current one. Example: a file of exactly 5,242,880 bytes runs once and starts no
    // second read, because offset + SEGMENT_BYTES equals size.
    for (qint64 offset = 0; offset < size; offset += SocialSharingService::SEGMENT_BYTES, ++index) {
        MultipartBody body = co_await next;
        // Drops the finished future before a new one is assigned, keeping at most two segment
        // bodies alive.
        next = {};
        if (offset + SocialSharingService::SEGMENT_BYTES < size) {
            next = readAt(index + 1, offset + SocialSharingService::SEGMENT_BYTES);
        }
        if (!co_await _twitterChunkedAppend(session, std::move(body))) {
            co_return std::nullopt;
        }
    }
    // A final size check catches a file that changed after its last segment was read; the throw
    // ends up as "no media id" in _uploadTwitterMedia.
    if (regularFileSize(path) != size) {
        throw UploadFailure("The media file changed during the upload");
    }
    const xhttp::Answer finalize =
        co_await session.postForm({{QStringLiteral("command"), QStringLiteral("FINALIZE")},
                                   {QStringLiteral("media_id"), *mediaId}});
    // FINALIZE accepts 200 or 201; the media id is returned only after STATUS reports processing
    // done.
    if (finalize.status != 200 && finalize.status != 201) {
        co_return std::nullopt;
    }
    if (!co_await _twitterCheckProcessingStatus(session, *mediaId)) {
        co_return std::nullopt;
    }
    co_return mediaId;
}

QCoro::Task<std::optional<QString>> _uploadTwitterMedia(const Session& session, QString path) {
    try {
        // Directories, devices, FIFOs and missing paths give no size and therefore no upload.
        const std::optional<qint64> size = regularFileSize(path);
        if (!size) {
            co_return std::nullopt;
        }
        // The choice is by extension alone; the file's content is never inspected.
        if (SocialSharingService::_isVideoFile(path)) {
            co_return co_await _uploadTwitterVideoChunked(session, path, *size,
                                                          SocialSharingService::_getMimeType(path));
        }
        co_return co_await _uploadTwitterImage(session, path, *size);
    } catch (const std::exception& error) {
        // Every exception from either upload path is logged with a stack trace; the post then goes
        // ahead without media.
        platform::debugLog(QStringLiteral("Twitter media upload error: ") + errorText(error) +
                           QLatin1Char('\n') + platform::currentStackTrace());
    }
    co_return std::nullopt;
}

QCoro::Task<ShareResult> _postTweet(const Session& session, QString text,
                                    std::optional<QString> mediaId) {
    try {
        // Builds {"text": ...} and adds {"media": {"media_ids": [id]}} only when an upload
        // succeeded.
        Json body = Json::object();
        body["text"] = json::utf8(text);
        if (mediaId) {
            body["media"] = Json{{"media_ids", Json::array({json::utf8(*mediaId)})}};
        }
        QNetworkRequest request = session.request(
            "POST", XApiConfig::endpoint(session.config.apiBaseUrl, QStringLiteral("/2/tweets")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const xhttp::Answer answer =
            co_await xhttp::post(*session.http, request, QByteArray::fromStdString(body.dump()));
        // The body is decoded before the status is checked, so the failure text can come from the
        // answer; an undecodable body throws and becomes a "Failed to post" result.
        const Json decoded = co_await decode(answer.body);
        if (answer.status != 201) {
            co_return ShareResult::failure(xanswers::failureTextOf(decoded));
        }
        const std::optional<QString> id = xanswers::postIdOf(decoded);
        // A 201 answer without a post id is still a success, but with no URL.
        if (!id) {
            co_return ShareResult::success(std::nullopt);
        }
        // The post URL is built from webBaseUrl plus the percent-encoded id.
        QUrl post = XApiConfig::endpoint(session.config.webBaseUrl,
                                         QStringLiteral("/i/web/status/") + percentEncode(*id));
        co_return ShareResult::success(post.toString(QUrl::FullyEncoded));
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("Tweet post error: ") + errorText(error));
        co_return ShareResult::failure(QStringLiteral("Failed to post: ") + errorText(error));
    }
}

}  // namespace

ShareResult ShareResult::success(std::optional<QString> postUrl) {
    ShareResult result;
    result.success_ = true;
    result.postUrl_ = std::move(postUrl);
    return result;
}

ShareResult ShareResult::failure(QString error) {
    ShareResult result;
    // success_ keeps its false default, so isSuccess() is false and postUrl is none.
    result.error_ = std::move(error);
    return result;
}

ShareResult ShareResult::withMediaSkipped(bool skipped) const {
    // Returns a copy, so the original result is left unchanged.
    ShareResult result = *this;
    result.mediaSkipped_ = skipped;
    return result;
}

QCoro::Task<ShareResult> SocialSharingService::postToTwitter(
    XApiConfig config, QString accessToken, std::optional<QString> accessTokenSecret,
    std::optional<QString> mediaPath, QString text, Options options) {
    try {
        // Released after the last reply has delivered its signals.
        const auto later = [](QNetworkAccessManager* http) { http->deleteLater(); };
        // Holds a manager only when the caller supplied none; with options.http set, this pointer
        // stays null and deletes nothing.
        std::unique_ptr<QNetworkAccessManager, decltype(later)> own(nullptr, later);
        if (!options.http) {
            own.reset(new QNetworkAccessManager);
        }
        // A missing secret becomes an empty string here, but the check below throws before any
        // request could use it.
        Session session{config,
                        OAuth1Signer(config.consumerKey, config.consumerSecret, options.nonces,
                                     options.seconds),
                        accessToken,
                        accessTokenSecret.value_or(QString()),
                        options,
                        options.http ? options.http : own.get()};
        std::optional<QString> mediaId;
        // Media is uploaded only when a secret exists; without one, the throw below turns the call
        // into a failure result.
        if (mediaPath && accessTokenSecret) {
            mediaId = co_await _uploadTwitterMedia(session, *mediaPath);
        }
        if (!accessTokenSecret) {
            throw std::runtime_error("Missing access token secret");
        }
        const ShareResult result = co_await _postTweet(session, text, mediaId);
        // Media counts as skipped when a path was given but no media id came back, for whatever
        // reason.
        co_return result.withMediaSkipped(mediaPath.has_value() && !mediaId);
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("Twitter post error: ") + errorText(error));
        co_return ShareResult::failure(QStringLiteral("Failed to post: ") + errorText(error));
    }
}

bool SocialSharingService::isTokenExpired(const std::optional<SocialAccount>& account) {
    // A missing account counts as expired.
    return !account || account->isExpired();
}

std::optional<SocialAccount> SocialSharingService::parseAccountJson(
    const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    try {
        const QByteArray bytes = text->toUtf8();
        // Any parse or field error is caught, logged and turned into none.
        return SocialAccount::fromJson(platform::parseJson<Json>(platform::bytesOf(bytes)));
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("Failed to parse social account: ") + errorText(error));
    }
    return std::nullopt;
}

bool SocialSharingService::_isVideoFile(const QString& path) {
    // Matched case-insensitively through extensionOf, so "clip.MOV" counts as video.
    static const QStringList videos = {QStringLiteral("mp4"), QStringLiteral("mov"),
                                       QStringLiteral("avi"), QStringLiteral("webm"),
                                       QStringLiteral("mkv")};
    return videos.contains(extensionOf(path));
}

// jpg and jpeg map to image/jpeg; png, gif and webp map to image/ plus the extension; mp4 and mov
// have their own types. Everything else, including avi, webm and mkv, gets
// application/octet-stream.
QString SocialSharingService::_getMimeType(const QString& path) {
    const QString extension = extensionOf(path);
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) {
        return QStringLiteral("image/jpeg");
    }
    for (const char* image : {"png", "gif", "webp"}) {
        if (extension == QLatin1String(image)) {
            return QStringLiteral("image/") + extension;
        }
    }
    if (extension == QLatin1String("mp4")) {
        return QStringLiteral("video/mp4");
    }
    if (extension == QLatin1String("mov")) {
        return QStringLiteral("video/quicktime");
    }
    return QStringLiteral("application/octet-stream");
}

}  // namespace quovex::app
