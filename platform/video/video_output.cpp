#include "platform/video/video_output.h"

#include <mpv/render.h>

#include <QPointer>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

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

struct FrameBuffer {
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

}  // namespace

// Lives on the render thread, the only thread that calls mpv_render_* while
// the output is attached, so that software scaling never stalls the UI.
class VideoOutput::Renderer : public QObject {
  public:
    Renderer(mpv_render_context* context, VideoOutput* output)
        : context_(context), output_(output) {}

    void setRelay(detail::CallbackRelay* relay) { relay_ = relay; }

    // UI thread: the sizes to draw at, and where frames go.
    void setSizes(const QSize& target, const QSize& video) {
        std::lock_guard lock(mutex_);
        target_ = target;
        video_ = video;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        output_ = nullptr;
    }

    // Render thread.
    void onUpdate() {
        relay_->rearm();
        if (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) {
            render();
        }
    }

    void render() {
        QSize size;
        {
            std::lock_guard lock(mutex_);
            if (output_ == nullptr) {
                return;
            }
            size = !target_.isEmpty() ? target_ : !video_.isEmpty() ? video_ : kPlaceholderSize;
        }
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
        const QImage frame(
            buffer->pixels, size.width(), size.height(), int(buffer->stride), QImage::Format_RGB32,
            [](void* held) { delete static_cast<std::shared_ptr<FrameBuffer>*>(held); }, keeper);
        std::lock_guard lock(mutex_);
        if (output_ != nullptr) {
            QPointer<VideoOutput> output(output_);
            QMetaObject::invokeMethod(
                output_,
                [output, frame] {
                    if (output) {
                        output->showFrame(frame);
                    }
                },
                Qt::QueuedConnection);
        }
    }

  private:
    std::shared_ptr<FrameBuffer> bufferFor(const QSize& size) {
        // A buffer held only here is in no image any more and may be drawn over.
        std::erase_if(buffers_, [&](const auto& buffer) {
            return buffer.use_count() == 1 && buffer->size != size;
        });
        for (const auto& buffer : buffers_) {
            if (buffer.use_count() == 1) {
                // Pairs with the release of the last image's reference on the UI thread.
                std::atomic_thread_fence(std::memory_order_acquire);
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

    mpv_render_context* const context_;
    detail::CallbackRelay* relay_ = nullptr;
    std::mutex mutex_;
    VideoOutput* output_;
    QSize target_;
    QSize video_;
    std::vector<std::shared_ptr<FrameBuffer>> buffers_;
};

VideoOutput::VideoOutput(mpv_render_context* context, bool hardwareAcceleration, QObject* parent)
    : QObject(parent),
      renderer_(new Renderer(context, this)),
      context_(context),
      thread_(std::make_unique<QThread>()),
      hardwareAcceleration_(hardwareAcceleration) {
    thread_->setObjectName(QStringLiteral("video render"));
    renderer_->moveToThread(thread_.get());
    Renderer* renderer = renderer_;
    updateRelay_ =
        std::make_unique<detail::CallbackRelay>(renderer_, [renderer] { renderer->onUpdate(); });
    renderer_->setRelay(updateRelay_.get());
    thread_->start();
    // Set on the render thread: the callback fires at once, and its first
    // update must not run beside this call.
    detail::CallbackRelay* relay = updateRelay_.get();
    QMetaObject::invokeMethod(
        renderer_,
        [context, relay] {
            mpv_render_context_set_update_callback(context, &detail::CallbackRelay::notify, relay);
        },
        Qt::QueuedConnection);
}

VideoOutput::~VideoOutput() {
    if (renderer_ != nullptr) {
        detail::destroyInBackground(release());
    }
}

void VideoOutput::setTargetSize(const QSize& size) {
    if (size == targetSize_) {
        return;
    }
    targetSize_ = size;
    // A paused video sends no new frame, so the current one is drawn again.
    redraw();
}

void VideoOutput::setVideoSize(const QSize& size) {
    if (size == videoSize_) {
        return;
    }
    videoSize_ = size;
    if (targetSize_.isEmpty()) {
        redraw();
    }
}

void VideoOutput::redraw() {
    if (renderer_ == nullptr) {
        return;
    }
    renderer_->setSizes(targetSize_, videoSize_);
    Renderer* renderer = renderer_;
    QMetaObject::invokeMethod(
        renderer_, [renderer] { renderer->render(); }, Qt::QueuedConnection);
}

void VideoOutput::showFrame(const QImage& frame) {
    if (renderer_ == nullptr) {
        return;
    }
    frame_ = frame;
    emit frameChanged();
}

detail::MpvRemains VideoOutput::release() {
    detail::MpvRemains remains;
    if (renderer_ == nullptr) {
        return remains;
    }
    updateRelay_->detach();
    renderer_->stop();
    thread_->quit();
    remains.renderContext = context_;
    remains.renderThread = std::move(thread_);
    remains.renderer.reset(renderer_);
    remains.updateRelay = std::move(updateRelay_);
    renderer_ = nullptr;
    context_ = nullptr;
    return remains;
}

}  // namespace quovex::platform
