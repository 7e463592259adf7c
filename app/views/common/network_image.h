#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"

class QThread;
class QThreadPool;

namespace quovex::app {

class ImageLoader;
class ImageFetcher;

// The pixels a picture is decoded to.
struct DecodeSize {
    // Its shorter side scaled down to this edge, never up; nothing keeps its own resolution.
    std::optional<int> edge;
    // When set: scaled to cover this box and cropped to its middle, so that
    // it is drawn by copying its pixels, never by scaling them.
    QSize box;
    // When set (and no box): its width scaled down to this, never up.
    std::optional<int> width;

    DecodeSize() = default;
    DecodeSize(std::optional<int> edge) : edge(edge) {}
    DecodeSize(int edge) : edge(edge) {}
    static DecodeSize cover(QSize box) {
        DecodeSize size;
        size.box = box;
        return size;
    }
    static DecodeSize widthAtMost(int width) {
        DecodeSize size;
        size.width = width;
        return size;
    }
    bool covers() const { return !box.isEmpty(); }
    bool operator==(const DecodeSize&) const = default;
};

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
    // The download running for this request, 0 when none.
    quint64 ticket_ = 0;
};

// The application's one image loader: http(s) pictures through one network
// manager with a disk cache, local files by path; decoding on worker threads;
// decoded pictures kept in memory up to a byte limit, keyed by source and
// decode size. Called on the UI thread only; the downloads, the disk cache
// and the decoding run on threads of their own, so the UI thread only sees
// the decoded picture and the progress.
class ImageLoader : public QObject {
    Q_OBJECT
  public:
    static ImageLoader& instance();

    // A source that starts with "http" is fetched, anything else is a path or
    // a file URL. A picture in the memory cache comes back ready at once.
    std::shared_ptr<ImageRequest> load(const QString& source, DecodeSize decodeSize = {});

    // Decoded pictures beyond this many bytes are dropped, least recently used first.
    void setMemoryLimitBytes(qint64 bytes);
    qint64 memoryBytes() const { return memory_.totalCost(); }
    // Empties the memory cache and the disk cache (tests).
    void clearForTesting();

  private:
    friend class ImageRequest;
    friend class ImageFetcher;
    struct Fetching {
        std::weak_ptr<ImageRequest> request;
        QString key;
    };

    ImageLoader();
    ImageFetcher& fetcher();
    void stopFetching(quint64 ticket);
    void fetched(quint64 ticket, const QImage& image);
    void progressed(quint64 ticket, qint64 received, qint64 total);
    void keep(const QString& key, const std::shared_ptr<ImageRequest>& request,
              const QImage& image);
    QCoro::Task<void> decodeFile(std::weak_ptr<ImageRequest> request, QString path,
                                 DecodeSize decodeSize, QString key);

    QThreadPool* decoders_;
    QThread* networkThread_ = nullptr;
    ImageFetcher* fetcher_ = nullptr;
    quint64 lastTicket_ = 0;
    QHash<quint64, Fetching> fetching_;
    QCache<QString, QImage> memory_;
    QHash<QString, std::weak_ptr<ImageRequest>> inFlight_;
};

// A picture from an outside address that may be missing, malformed or dead:
// the placeholder stays until a quick check (image_availability.h) says the
// address answers, and comes back when the picture fails to load or decode.
// The picture covers the box, its corners clipped to `borderRadius`.
class SafeNetworkImage : public QWidget {
    Q_OBJECT
  public:
    struct Fields {
        std::optional<QString> url;
        QSizeF size;
        double borderRadius = 0;
        // The limit of each network step of the check.
        std::chrono::milliseconds timeout{3000};
    };

    // Takes `placeholder` as its child, sized to the box.
    SafeNetworkImage(Fields fields, QWidget* placeholder, QWidget* parent = nullptr,
                     platform::Clock& clock = platform::systemClock());
    ~SafeNetworkImage() override;

    // A different address (by text) starts a new check; only the newest decides.
    void setUrl(std::optional<QString> url);
    const std::optional<QString>& url() const { return fields_.url; }
    QWidget* placeholder() const { return placeholder_; }
    // The picture is shown instead of the placeholder.
    bool showsImage() const { return !image_.isNull(); }
    // Once the newest check has ended: whether the address answered.
    const std::optional<bool>& checkResult() const { return checkResult_; }

    QSize sizeHint() const override;

  signals:
    // The picture appeared or went.
    void shownChanged();
    // The newest check ended: whether the address answered.
    void checked(bool available);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    static QCoro::Task<void> check(QPointer<SafeNetworkImage> self, quint64 generation, QUrl url,
                                   std::chrono::milliseconds timeout, platform::Clock* clock);
    void startCheck();
    void available(quint64 generation, const QUrl& url, bool ok);
    void showImage(QImage image);

    Fields fields_;
    QWidget* placeholder_;
    platform::Clock* clock_;
    quint64 generation_ = 0;
    std::optional<bool> checkResult_;
    std::shared_ptr<ImageRequest> request_;
    QImage image_;
};

}  // namespace quovex::app
