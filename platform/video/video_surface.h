#pragma once

#include <QPointer>
#include <QWidget>

namespace quovex::platform {

class VideoOutput;

// Shows the frames of a video output, fitted into the widget with black
// around them. It asks the output to draw at its own size in device pixels,
// and a new frame repaints only the picture's rectangle (with what lies over
// it), never the black around it.
class VideoSurface : public QWidget {
    Q_OBJECT
  public:
    explicit VideoSurface(VideoOutput* output, QWidget* parent = nullptr);

    VideoOutput* output() const { return output_; }
    // Where the picture is drawn, in the widget's coordinates; the whole
    // widget while the picture's size is unknown.
    QRect pictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateTargetSize();
    void onFrame();

    QPointer<VideoOutput> output_;
    // The size of the frame painted last, in device pixels.
    QSize paintedFrameSize_;
};

}  // namespace quovex::platform
