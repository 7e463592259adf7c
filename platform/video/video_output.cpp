#include "platform/video/video_output.h"

#include <mpv/render.h>

#include <cstdlib>

namespace quovex::platform {
namespace {

// render.h asks for pointer and stride in multiples of 64 for its fast paths.
constexpr size_t kAlignment = 64;
// Drawn while neither a target nor the video's size is known, so frames keep flowing.
constexpr QSize kPlaceholderSize(16, 16);
// Frames still held by painters or callers, plus the one being drawn.
constexpr size_t kMaxBuffers = 3;

size_t alignedStride(int width) {
    const size_t bytes = size_t(width) * 4;
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

}  // namespace

struct VideoOutput::FrameBuffer {
    explicit FrameBuffer(const QSize& s)
        : size(s),
          stride(alignedStride(s.width())),
          pixels(static_cast<uchar*>(std::aligned_alloc(kAlignment, stride * s.height()))) {}
    ~FrameBuffer() { std::free(pixels); }
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    QSize size;
    size_t stride;
    uchar* pixels;
};

VideoOutput::VideoOutput(mpv_render_context* context, bool hardwareAcceleration, QObject* parent)
    : QObject(parent),
      context_(context),
      updateRelay_(std::make_unique<detail::CallbackRelay>(this, "onRenderUpdate")),
      hardwareAcceleration_(hardwareAcceleration) {
    mpv_render_context_set_update_callback(context_, &detail::CallbackRelay::notify,
                                           updateRelay_.get());
}

VideoOutput::~VideoOutput() = default;

void VideoOutput::setTargetSize(const QSize& size) {
    if (size == targetSize_) {
        return;
    }
    targetSize_ = size;
    // A paused video sends no new frame, so redraw the current one at once.
    render();
}

void VideoOutput::setVideoSize(const QSize& size) {
    if (size == videoSize_) {
        return;
    }
    videoSize_ = size;
    if (targetSize_.isEmpty()) {
        render();
    }
}

detail::MpvRemains VideoOutput::release() {
    detail::MpvRemains remains;
    if (context_ == nullptr) {
        return remains;
    }
    mpv_render_context_set_update_callback(context_, nullptr, nullptr);
    updateRelay_->detach();
    remains.renderContext = context_;
    remains.updateRelay = std::move(updateRelay_);
    context_ = nullptr;
    return remains;
}

void VideoOutput::onRenderUpdate() {
    if (context_ == nullptr) {
        return;
    }
    updateRelay_->rearm();
    if (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) {
        render();
    }
}

QSize VideoOutput::renderSize() const {
    if (!targetSize_.isEmpty()) {
        return targetSize_;
    }
    return videoSize_.isEmpty() ? kPlaceholderSize : videoSize_;
}

std::shared_ptr<VideoOutput::FrameBuffer> VideoOutput::bufferFor(const QSize& size) {
    // A buffer held only here is in no image any more and may be drawn over.
    std::erase_if(buffers_, [&](const auto& buffer) {
        return buffer.use_count() == 1 && buffer->size != size;
    });
    for (const auto& buffer : buffers_) {
        if (buffer.use_count() == 1) {
            return buffer;
        }
    }
    auto buffer = std::make_shared<FrameBuffer>(size);
    if (buffer->pixels == nullptr) {
        return nullptr;
    }
    if (buffers_.size() < kMaxBuffers) {
        buffers_.push_back(buffer);
    }
    return buffer;
}

void VideoOutput::render() {
    if (context_ == nullptr) {
        return;
    }
    const QSize size = renderSize();
    std::shared_ptr<FrameBuffer> buffer = bufferFor(size);
    if (!buffer) {
        return;
    }
    int dimensions[2] = {size.width(), size.height()};
    char format[] = "bgr0";
    size_t stride = buffer->stride;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, dimensions}, {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},  {MPV_RENDER_PARAM_SW_POINTER, buffer->pixels},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(context_, params) < 0) {
        return;
    }
    // The image keeps its buffer alive; "bgr0" is Qt's RGB32 on little-endian machines.
    auto* keeper = new std::shared_ptr<FrameBuffer>(buffer);
    frame_ = QImage(
        buffer->pixels, size.width(), size.height(), int(buffer->stride), QImage::Format_RGB32,
        [](void* held) { delete static_cast<std::shared_ptr<FrameBuffer>*>(held); }, keeper);
    emit frameChanged();
}

}  // namespace quovex::platform
