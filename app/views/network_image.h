#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;

namespace quovex::app {

class ImageLoader;

// One asked-for picture. Shared by every asker of the same source and decode
// size while it loads; dropping the last handle stops a download in progress.
class ImageRequest : public QObject {
    Q_OBJECT
  public:
    enum class Status { loading, ready, failed };

    ~ImageRequest() override;

    Status status() const { return status_; }
    // Valid once the status is ready.
    const QImage& image() const { return image_; }
    // Received over expected bytes, or nothing while the total is unknown.
    std::optional<double> progress() const;

  signals:
    // The status or the progress changed.
    void changed();

  private:
    friend class ImageLoader;
    ImageRequest() = default;

    void finish(QImage image);
    void setProgress(qint64 received, qint64 total);

    Status status_ = Status::loading;
    QImage image_;
    qint64 received_ = 0;
    qint64 total_ = -1;
    QPointer<QNetworkReply> reply_;
};

// The application's one image loader: http(s) pictures through one network
// manager with a disk cache, local files by path; decoding on worker threads;
// decoded pictures kept in memory up to a byte limit, keyed by source and
// decode size. UI thread only.
class ImageLoader : public QObject {
    Q_OBJECT
  public:
    static ImageLoader& instance();

    // `decodeSize`: the edge the picture is decoded for (its shorter side is
    // scaled down to it, never up); nothing keeps its own resolution. A
    // source that starts with "http" is fetched, anything else is a path or a
    // file URL. A picture in the memory cache comes back ready at once.
    std::shared_ptr<ImageRequest> load(const QString& source, std::optional<int> decodeSize = {});

    // Decoded pictures beyond this many bytes are dropped, least recently used first.
    void setMemoryLimitBytes(qint64 bytes);
    qint64 memoryBytes() const { return memory_.totalCost(); }
    // Empties the memory cache and the disk cache (tests).
    void clearForTesting();

  private:
    ImageLoader();
    QNetworkAccessManager& network();
    void fetch(const std::shared_ptr<ImageRequest>& request, const QString& url,
               std::optional<int> decodeSize, const QString& key);
    QCoro::Task<void> decode(std::weak_ptr<ImageRequest> request, QByteArray bytes, QString path,
                             std::optional<int> decodeSize, QString key);

    QNetworkAccessManager* network_ = nullptr;
    QThreadPool* decoders_;
    QCache<QString, QImage> memory_;
    QHash<QString, std::weak_ptr<ImageRequest>> inFlight_;
};

}  // namespace quovex::app
