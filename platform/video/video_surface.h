#pragma once

#include <QPointer>
#include <QWidget>

namespace quovex::platform {

class VideoOutput;

// Shows the frames of a video output, fitted into the widget with black
// around them. It asks the output to draw at its own size in device pixels.
class VideoSurface : public QWidget {
    Q_OBJECT
  public:
    explicit VideoSurface(VideoOutput* output, QWidget* parent = nullptr);

    VideoOutput* output() const { return output_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateTargetSize();

    QPointer<VideoOutput> output_;
};

}  // namespace quovex::platform
