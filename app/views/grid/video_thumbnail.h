#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/views/common/network_image.h"

class QStackedLayout;

namespace quovex::app {

// The state of one video thumbnail: asks the thumbnail service for the file
// of `videoPath` and then decodes the picture. Only the latest request counts;
// an answer that arrives after the object is gone or was asked for another
// path is dropped. Shared by the VideoThumbnail view and the painted tiles.
class VideoThumbnailRequest : public QObject {
    Q_OBJECT
  public:
    enum class Display { placeholder, picture, error };

    // `decodeSize`: the pixels the picture is decoded to.
    explicit VideoThumbnailRequest(DecodeSize decodeSize = {}, QObject* parent = nullptr);
    ~VideoThumbnailRequest() override;

    // Loads when the path differs, as text, from the one asked for before.
    void setVideoPath(const QString& videoPath);
    const QString& videoPath() const { return videoPath_; }

    bool isLoading() const { return _isLoading; }
    bool hasError() const { return _hasError; }
    const std::optional<QString>& thumbnailPath() const { return _thumbnailPath; }

    // What to draw now; the picture only once it has been decoded.
    Display display() const;
    const QImage& picture() const;

  signals:
    void changed();

  private:
    QCoro::Task<void> _loadThumbnail();
    void showPictureOf(const std::optional<QString>& path);

    DecodeSize decodeSize_;
    QString videoPath_;
    bool asked_ = false;
    quint64 latest_ = 0;
    std::optional<QString> _thumbnailPath;
    bool _isLoading = true;
    bool _hasError = false;
    std::shared_ptr<ImageRequest> picture_;
};

// Shows the cached thumbnail of one video: the placeholder while the request
// runs, the picture (covering the whole view) when a file came back, the
// error view otherwise. Takes ownership of both views.
class VideoThumbnail : public QWidget {
    Q_OBJECT
  public:
    enum class Fit { cover, contain };

    VideoThumbnail(QString videoPath, Fit fit, QWidget* placeholder, QWidget* errorView,
                   QWidget* parent = nullptr);

    void setVideoPath(const QString& videoPath);
    const VideoThumbnailRequest& request() const { return *request_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();

    Fit fit_;
    QPointer<QWidget> placeholder_;
    QPointer<QWidget> errorView_;
    VideoThumbnailRequest* request_;
};

// Draws `picture` into `target` as the fit says, cropping what does not fit for cover.
void drawFitted(class QPainter& painter, const QRectF& target, const QImage& picture,
                VideoThumbnail::Fit fit);

}  // namespace quovex::app
