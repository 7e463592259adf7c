#include "app/views/common/network_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <limits>
#include <memory>
#include <utility>

#include "platform/async/background_worker.h"
#include "platform/async/exit_wait.h"

namespace quovex::app {

namespace {

// A picture is never this large; anything bigger (a video given to the image
// loader, a runaway server) is cut off instead of filling memory.
constexpr qint64 kMaxDownloadBytes = 64LL * 1024 * 1024;
constexpr qint64 kReadAheadBytes = 1024 * 1024;
constexpr qint64 kDiskCacheBytes = 256LL * 1024 * 1024;
constexpr qint64 kDefaultMemoryBytes = 256LL * 1024 * 1024;

QString cacheKey(const QString& source, const DecodeSize& size) {
    const QString prefix =
        size.covers() ? QStringLiteral("%1x%2").arg(size.box.width()).arg(size.box.height())
        : size.width  ? QStringLiteral("w%1").arg(*size.width)
                      : QString::number(size.edge.value_or(0));
    return prefix + QLatin1Char('|') + source;
}

QString localPath(const QString& source) {
    const QUrl url(source);
    return url.isLocalFile() ? url.toLocalFile() : source;
}

QImage coverCrop(const QImage& image, QSize box) {
    const QImage scaled = image.size() == box ? image
                                              : image.scaled(box, Qt::KeepAspectRatioByExpanding,
                                                             Qt::SmoothTransformation);
    return scaled.copy(QRect(
        QPoint((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2), box));
}

// Takes what the reply holds into `body`, one byte past the cap at most;
// past the cap the transfer is stopped.
void readCapped(QNetworkReply& reply, QByteArray& body) {
    if (!reply.isOpen()) {
        return;
    }
    body.append(reply.read(kMaxDownloadBytes + 1 - body.size()));
    if (body.size() > kMaxDownloadBytes && reply.isRunning()) {
        reply.abort();
    }
}

// Runs on a worker thread: plain values in, a plain image out.
QImage decodePicture(const QByteArray& bytes, const QString& path, DecodeSize size) {
    QBuffer buffer;
    QImageReader reader;
    if (path.isEmpty()) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(path);
    }
    reader.setAutoTransform(true);
    const QSize own = reader.size();
    if (own.isValid() && !own.isEmpty()) {
        if (size.covers()) {
            const QSize covering = own.scaled(size.box, Qt::KeepAspectRatioByExpanding);
            reader.setScaledSize(covering);
            reader.setScaledClipRect(QRect(QPoint((covering.width() - size.box.width()) / 2,
                                                  (covering.height() - size.box.height()) / 2),
                                           size.box));
        } else if (size.width && *size.width > 0) {
            if (own.width() > *size.width) {
                reader.setScaledSize(
                    own.scaled(*size.width, std::numeric_limits<int>::max(), Qt::KeepAspectRatio));
            }
        } else if (size.edge && *size.edge > 0) {
            const int shorter = std::min(own.width(), own.height());
            if (shorter > *size.edge) {
                reader.setScaledSize(
                    own.scaled(*size.edge, *size.edge, Qt::KeepAspectRatioByExpanding));
            }
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // A size the reader could not tell, or a turn the file asked for.
    if (size.covers() && image.size() != size.box) {
        image = coverCrop(image, size.box);
    }
    // Premultiplied pixels are what the painter blends fastest.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
    return image;
}

}  // namespace

// Lives on the loader's network thread with the network manager, its disk
// cache and the replies: the cache's file writes and its size sweeps, and the
// replies' bookkeeping, never hold up the UI thread. Every fetch ends with
// one answer to the loader: the decoded picture, or a null one.
class ImageFetcher : public QObject {
  public:
    ImageFetcher(ImageLoader* loader, QThreadPool* decoders)
        : loader_(loader), decoders_(decoders) {}

    void fetch(quint64 ticket, const QUrl& url, DecodeSize size) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::PreferCache);
        QNetworkReply* reply = network().get(request);
        running_.insert(ticket, reply);
        // The network stack reads ahead only this far, so an abort at the cap
        // stops the transfer itself instead of a stream already buffered.
        reply->setReadBufferSize(kReadAheadBytes);
        auto body = std::make_shared<QByteArray>();
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
            const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
            const qint64 announced =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (type.startsWith(QLatin1String("video/")) ||
                type.startsWith(QLatin1String("audio/")) || announced > kMaxDownloadBytes) {
                reply->abort();
            }
        });
        // Read here, on the reply's own thread, and never past the cap: what
        // was taken in stays within it whatever else is slow.
        connect(reply, &QNetworkReply::readyRead, reply,
                [reply, body] { readCapped(*reply, *body); });
        // The spinner draws whole percents: finer steps would only wake the UI thread.
        auto shownPercent = std::make_shared<int>(-1);
        connect(reply, &QNetworkReply::downloadProgress, reply,
                [this, reply, ticket, shownPercent](qint64 received, qint64 total) {
                    if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) {
                        reply->abort();
                        return;
                    }
                    const int percent = total > 0 ? int(received * 100 / total) : -1;
                    if (percent != *shownPercent) {
                        *shownPercent = percent;
                        tell([ticket, received, total](ImageLoader& loader) {
                            loader.progressed(ticket, received, total);
                        });
                    }
                });
        connect(reply, &QNetworkReply::finished, this, [this, reply, ticket, size, body] {
            running_.remove(ticket);
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            readCapped(*reply, *body);
            if (reply->error() != QNetworkReply::NoError || status >= 400 ||
                body->size() > kMaxDownloadBytes) {
                tell([ticket](ImageLoader& loader) { loader.fetched(ticket, {}); });
                return;
            }
            decoders_->start([loader = loader_, ticket, size, bytes = std::move(*body)] {
                QImage image;
                try {
                    image = decodePicture(bytes, QString(), size);
                } catch (const std::exception&) {
                    // Out of memory for a huge picture: it shows as a failed image.
                }
                QMetaObject::invokeMethod(
                    loader, [loader, ticket, image] { loader->fetched(ticket, image); },
                    Qt::QueuedConnection);
            });
        });
    }

    void cancel(quint64 ticket) {
        if (QNetworkReply* reply = running_.value(ticket)) {
            reply->abort();
        }
    }

    void clearCache() { network().cache()->clear(); }

  private:
    QNetworkAccessManager& network() {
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

    template <class F>
    void tell(F&& call) {
        ImageLoader* loader = loader_;
        QMetaObject::invokeMethod(
            loader, [loader, call = std::forward<F>(call)] { call(*loader); },
            Qt::QueuedConnection);
    }

    // The loader is never destroyed: answers may reach it from any thread.
    ImageLoader* loader_;
    QThreadPool* decoders_;
    QNetworkAccessManager* network_ = nullptr;
    QHash<quint64, QNetworkReply*> running_;
};

ImageRequest::~ImageRequest() {
    if (ticket_) {
        ImageLoader::instance().stopFetching(ticket_);
    }
}

std::optional<double> ImageRequest::progress() const {
    if (total_ <= 0) {
        return std::nullopt;
    }
    return std::clamp(double(received_) / double(total_), 0.0, 1.0);
}

void ImageRequest::finish(QImage image) {
    ticket_ = 0;
    image_ = std::move(image);
    status_ = image_.isNull() ? Status::failed : Status::ready;
    emit changed();
}

void ImageRequest::setProgress(qint64 received, qint64 total) {
    received_ = received;
    total_ = total;
    emit changed();
}

ImageLoader& ImageLoader::instance() {
    static ImageLoader* loader = new ImageLoader();
    return *loader;
}

ImageLoader::ImageLoader() : decoders_(new QThreadPool(this)) {
    decoders_->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    memory_.setMaxCost(kDefaultMemoryBytes);
    // This loader outlives the application; a picture still decoding when the
    // program exits would race the libraries' teardown (Qt's plugin loader
    // among them) and could crash the exit.
    qAddPostRoutine([] {
        QThreadPool* decoders = instance().decoders_;
        decoders->clear();
        platform::waitNamingAtExit(QStringLiteral("pictures being decoded"),
                                   [decoders](QDeadlineTimer deadline) {
                                       return decoders->waitForDone(int(deadline.remainingTime()));
                                   });
    });
}

ImageFetcher& ImageLoader::fetcher() {
    if (!fetcher_) {
        networkThread_ = new QThread(this);
        networkThread_->setObjectName(QStringLiteral("ImageLoader network"));
        fetcher_ = new ImageFetcher(this, decoders_);
        fetcher_->moveToThread(networkThread_);
        networkThread_->start();
        // The network manager goes with its thread before the application does.
        qAddPostRoutine([] {
            ImageLoader& loader = instance();
            ImageFetcher* fetcher = std::exchange(loader.fetcher_, nullptr);
            QMetaObject::invokeMethod(
                fetcher,
                [fetcher] {
                    delete fetcher;
                    QThread::currentThread()->quit();
                },
                Qt::QueuedConnection);
            QThread* thread = loader.networkThread_;
            platform::waitNamingAtExit(
                QStringLiteral("the picture downloads to stop"),
                [thread](QDeadlineTimer deadline) { return thread->wait(deadline); });
        });
    }
    return *fetcher_;
}

void ImageLoader::setMemoryLimitBytes(qint64 bytes) {
    memory_.setMaxCost(bytes);
}

void ImageLoader::clearForTesting() {
    memory_.clear();
    ImageFetcher* target = &fetcher();
    QMetaObject::invokeMethod(
        target, [target] { target->clearCache(); }, Qt::BlockingQueuedConnection);
}

std::shared_ptr<ImageRequest> ImageLoader::load(const QString& source, DecodeSize decodeSize) {
    const QString key = cacheKey(source, decodeSize);
    if (const QImage* cached = memory_.object(key)) {
        std::shared_ptr<ImageRequest> ready(new ImageRequest());
        ready->image_ = *cached;
        ready->status_ = ImageRequest::Status::ready;
        return ready;
    }
    if (std::shared_ptr<ImageRequest> running = inFlight_.value(key).lock()) {
        return running;
    }
    std::shared_ptr<ImageRequest> request(new ImageRequest());
    if (!source.startsWith(QLatin1String("http"))) {
        inFlight_.insert(key, request);
        decodeFile(request, localPath(source), decodeSize, key);
        return request;
    }
    const QUrl url(source);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        request->status_ = ImageRequest::Status::failed;
        return request;
    }
    inFlight_.insert(key, request);
    const quint64 ticket = ++lastTicket_;
    request->ticket_ = ticket;
    fetching_.insert(ticket, {request, key});
    ImageFetcher* target = &fetcher();
    QMetaObject::invokeMethod(
        target, [target, ticket, url, decodeSize] { target->fetch(ticket, url, decodeSize); },
        Qt::QueuedConnection);
    return request;
}

void ImageLoader::stopFetching(quint64 ticket) {
    ImageFetcher* target = fetcher_;
    if (!target) {
        return;
    }
    QMetaObject::invokeMethod(
        target, [target, ticket] { target->cancel(ticket); }, Qt::QueuedConnection);
}

void ImageLoader::progressed(quint64 ticket, qint64 received, qint64 total) {
    if (std::shared_ptr<ImageRequest> alive = fetching_.value(ticket).request.lock()) {
        alive->setProgress(received, total);
    }
}

void ImageLoader::fetched(quint64 ticket, const QImage& image) {
    const Fetching done = fetching_.take(ticket);
    if (!done.key.isEmpty()) {
        keep(done.key, done.request.lock(), image);
    }
}

void ImageLoader::keep(const QString& key, const std::shared_ptr<ImageRequest>& request,
                       const QImage& image) {
    // Kept even when nobody waits any more: the tile may scroll back.
    if (!image.isNull()) {
        memory_.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    }
    if (inFlight_.value(key).lock() == request) {
        inFlight_.remove(key);
    }
    if (request) {
        request->finish(image);
    }
}

QCoro::Task<void> ImageLoader::decodeFile(std::weak_ptr<ImageRequest> request, QString path,
                                          DecodeSize decodeSize, QString key) {
    QImage image;
    try {
        image = co_await platform::runInBackground(decoders_, &decodePicture, QByteArray(),
                                                   std::move(path), decodeSize);
    } catch (const std::exception&) {
        // Out of memory for a huge picture: it shows as a failed image.
    }
    keep(key, request.lock(), image);
}

}  // namespace quovex::app
