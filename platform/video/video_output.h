#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include "platform/video/mpv_teardown.h"

struct mpv_render_context;

namespace quovex::platform {

class VideoPlayer;

// The picture of one player, drawn by libmpv's software renderer on a render
// thread of its own into images that any widget can paint. Made by the
// player, owned by it; it stops with the player's disposal, keeping its last
// frame.
class VideoOutput : public QObject {
    Q_OBJECT
  public:
    ~VideoOutput() override;

    // The latest frame (video fitted into the target size, black around it);
    // null before the first. Later frames never change an image handed out.
    QImage frame() const { return frame_; }

    // Size in device pixels to draw at; an empty size draws at the video's own size.
    void setTargetSize(const QSize& size);
    QSize targetSize() const { return targetSize_; }
    // The picture's own size (display aspect applied); empty while unknown.
    QSize videoSize() const { return videoSize_; }

    bool isAttached() const { return renderer_ != nullptr; }
    bool hardwareAcceleration() const { return hardwareAcceleration_; }

  signals:
    void frameChanged();

  private:
    friend class VideoPlayer;
    class Renderer;

    VideoOutput(mpv_render_context* context, bool hardwareAcceleration, QObject* parent);
    void setVideoSize(const QSize& size);
    void redraw();
    void showFrame(const QImage& frame);
    // Stops rendering and hands the render context and thread over for shutdown.
    detail::MpvRemains release();

    Renderer* renderer_;
    mpv_render_context* context_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<detail::CallbackRelay> updateRelay_;
    bool hardwareAcceleration_;
    QSize targetSize_;
    QSize videoSize_;
    QImage frame_;
};

}  // namespace quovex::platform
