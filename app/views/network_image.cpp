/*
 * Loads pictures for the views from local paths, file URLs or http(s) URLs through one shared
 * loader. load first looks in a memory cache keyed by decode size and source, then joins a request
 * still running for the same key, and otherwise fetches through a network manager with a disk
 * cache or reads the file directly. Decoding runs on the loader's own thread pool; the result
 * fills the memory cache and finishes the request, which emits changed. The loader keeps requests
 * only weakly, so dropping the last holder cancels a download, while a finished decode still lands
 * in the cache.
 */
#include "app/views/network_image.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include "platform/async/background_worker.h"

namespace quovex::app {

namespace {

// A picture is never this large; anything bigger (a video given to the image
// loader, a runaway server) is cut off instead of filling memory.
constexpr qint64 kMaxDownloadBytes = 64LL * 1024 * 1024;
constexpr qint64 kDiskCacheBytes = 256LL * 1024 * 1024;
constexpr qint64 kDefaultMemoryBytes = 256LL * 1024 * 1024;

// Example: source "a.png" with decode size 200 gives "200|a.png"; no size gives "0|a.png", which
// decodePicture also treats as full size.
QString cacheKey(const QString& source, std::optional<int> decodeSize) {
    return QString::number(decodeSize.value_or(0)) + QLatin1Char('|') + source;
}

// A file URL becomes its local path; anything else is passed on unchanged as a path.
QString localPath(const QString& source) {
    const QUrl url(source);
    return url.isLocalFile() ? url.toLocalFile() : source;
}

// Runs on a worker thread: plain values in, a plain image out.
QImage decodePicture(const QByteArray& bytes, const QString& path, std::optional<int> decodeSize) {
    QBuffer buffer;
    QImageReader reader;
    // An empty path means the bytes came from the network.
    if (path.isEmpty()) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(path);
    }
    reader.setAutoTransform(true);
    // Shrinks only when the shorter side exceeds the size: 4000x3000 with size 300 decodes at
    // 400x300, since expanding keeps the shorter side at 300.
    if (decodeSize && *decodeSize > 0) {
        const QSize own = reader.size();
        if (own.isValid() && !own.isEmpty()) {
            const int shorter = std::min(own.width(), own.height());
            if (shorter > *decodeSize) {
                reader.setScaledSize(
                    own.scaled(*decodeSize, *decodeSize, Qt::KeepAspectRatioByExpanding));
            }
        }
    }
    QImage image = reader.read();
    // A null image is what finish turns into the failed status.
    if (image.isNull()) {
        return {};
    }
    // Premultiplied pixels are what the painter blends fastest.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
    return image;
}

}  // namespace

// Dropping the last holder cancels the download; the reply is deleted later because abort runs its
// finished handler, which still uses it.
ImageRequest::~ImageRequest() {
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_.clear();
        reply->abort();
        reply->deleteLater();
    }
}

// An unknown total (0 or -1) gives no fraction; 512 of 2048 bytes gives 0.25.
std::optional<double> ImageRequest::progress() const {
    if (total_ <= 0) {
        return std::nullopt;
    }
    return std::clamp(double(received_) / double(total_), 0.0, 1.0);
}

// Callers learn of success or failure only through changed.
void ImageRequest::finish(QImage image) {
    image_ = std::move(image);
    status_ = image_.isNull() ? Status::failed : Status::ready;
    emit changed();
}

void ImageRequest::setProgress(qint64 received, qint64 total) {
    received_ = received;
    total_ = total;
    emit changed();
}

// Created on first use and never destroyed.
ImageLoader& ImageLoader::instance() {
    static ImageLoader* loader = new ImageLoader();
    return *loader;
}

ImageLoader::ImageLoader() : decoders_(new QThreadPool(this)) {
    // Half the cores, at least two: 8 cores give 4 decoders.
    decoders_->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    memory_.setMaxCost(kDefaultMemoryBytes);
}

// The network manager and its disk cache are made on the first fetch only.
QNetworkAccessManager& ImageLoader::network() {
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        auto* disk = new QNetworkDiskCache(network_);
        disk->setCacheDirectory(
            QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                .filePath(QStringLiteral("images")));
        disk->setMaximumCacheSize(kDiskCacheBytes);
        network_->setCache(disk);
    }
    return *network_;
}

void ImageLoader::setMemoryLimitBytes(qint64 bytes) {
    memory_.setMaxCost(bytes);
}

void ImageLoader::clearForTesting() {
    memory_.clear();
    if (network_ && network_->cache()) {
        network_->cache()->clear();
    }
}

std::shared_ptr<ImageRequest> ImageLoader::load(const QString& source,
                                                std::optional<int> decodeSize) {
    const QString key = cacheKey(source, decodeSize);
    // A hit returns a new request that is already ready and never emits changed, so callers must
    // check its status first.
    if (const QImage* cached = memory_.object(key)) {
        std::shared_ptr<ImageRequest> ready(new ImageRequest());
        ready->image_ = *cached;
        ready->status_ = ImageRequest::Status::ready;
        return ready;
    }
    // An expired entry locks to null, so a new request replaces it.
    if (std::shared_ptr<ImageRequest> running = inFlight_.value(key).lock()) {
        return running;
    }
    std::shared_ptr<ImageRequest> request(new ImageRequest());
    inFlight_.insert(key, request);
    // Any source starting with "http" goes to fetch, which rejects schemes other than http and
    // https.
    if (source.startsWith(QLatin1String("http"))) {
        fetch(request, source, decodeSize, key);
    } else {
        decode(request, {}, localPath(source), decodeSize, key);
    }
    return request;
}

void ImageLoader::fetch(const std::shared_ptr<ImageRequest>& request, const QString& url,
                        std::optional<int> decodeSize, const QString& key) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Fails at once, without emitting changed.
        inFlight_.remove(key);
        request->status_ = ImageRequest::Status::failed;
        return;
    }
    QNetworkRequest networkRequest(parsed);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::PreferCache);
    QNetworkReply* reply = network().get(networkRequest);
    request->reply_ = reply;
    const std::weak_ptr<ImageRequest> weak = request;

    // Audio and video replies are cut off as soon as their headers arrive.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        if (type.startsWith(QLatin1String("video/")) || type.startsWith(QLatin1String("audio/"))) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [reply, weak](qint64 received, qint64 total) {
                // Checks both the bytes so far and the announced total, so an oversized body can
                // stop before it arrives.
                if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) {
                    reply->abort();
                    return;
                }
                if (std::shared_ptr<ImageRequest> alive = weak.lock()) {
                    alive->setProgress(received, total);
                }
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply, weak, decodeSize, key] {
        reply->deleteLater();
        std::shared_ptr<ImageRequest> alive = weak.lock();
        if (alive) {
            alive->reply_.clear();
        }
        // An HTTP status of 400 or above fails even without a network error; a missing status
        // reads as 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status >= 400) {
            // Removes the entry only if it is still this request, or is expired when this one is
            // gone too, so a newer request for the key stays.
            if (inFlight_.value(key).lock() == alive) {
                inFlight_.remove(key);
            }
            if (alive) {
                alive->finish({});
            }
            return;
        }
        // Decoding goes on even if the request is gone, so the picture still fills the memory
        // cache.
        decode(weak, reply->readAll(), QString(), decodeSize, key);
    });
}

QCoro::Task<void> ImageLoader::decode(std::weak_ptr<ImageRequest> request, QByteArray bytes,
                                      QString path, std::optional<int> decodeSize, QString key) {
    QImage image;
    try {
        image = co_await platform::runInBackground(decoders_, &decodePicture, std::move(bytes),
                                                   std::move(path), decodeSize);
    } catch (const std::exception&) {
        // Out of memory for a huge picture: it shows as a failed image.
    }
    std::shared_ptr<ImageRequest> alive = request.lock();
    if (!image.isNull()) {
        // The cost is the image's bytes, at least 1; QCache drops an image costlier than the whole
        // limit.
        memory_.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    }
    if (inFlight_.value(key).lock() == alive) {
        inFlight_.remove(key);
    }
    if (alive) {
        alive->finish(std::move(image));
    }
}

}  // namespace quovex::app
