#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <memory>
#include <vector>

#include "platform/video/mpv_teardown.h"

struct mpv_render_context;

namespace quovex::platform {

class VideoPlayer;

// The picture of one player, drawn by libmpv's software renderer into images
// that any widget can paint. Made by VideoPlayer::attachOutput and owned by
// the player; it stops receiving frames when the player is disposed.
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

    bool isAttached() const { return context_ != nullptr; }
    bool hardwareAcceleration() const { return hardwareAcceleration_; }

  signals:
    void frameChanged();

  private:
    friend class VideoPlayer;
    struct FrameBuffer;

    VideoOutput(mpv_render_context* context, bool hardwareAcceleration, QObject* parent);
    void setVideoSize(const QSize& size);
    // Stops rendering and hands the render context over for shutdown.
    detail::MpvRemains release();
    Q_INVOKABLE void onRenderUpdate();
    void render();
    QSize renderSize() const;
    std::shared_ptr<FrameBuffer> bufferFor(const QSize& size);

    mpv_render_context* context_;
    std::unique_ptr<detail::CallbackRelay> updateRelay_;
    bool hardwareAcceleration_;
    QSize targetSize_;
    QSize videoSize_;
    QImage frame_;
    std::vector<std::shared_ptr<FrameBuffer>> buffers_;
};

}  // namespace quovex::platform
