#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/video/mpv_callback_relay.h"
#include "platform/video/mpv_core.h"
#include "platform/video/video_options.h"

struct mpv_handle;
struct mpv_node;
struct mpv_event;
struct mpv_event_property;

namespace quovex::platform {

class VideoOutput;

// One libmpv player, driven from the UI thread. Requests go to libmpv
// without waiting; its events arrive as the signals below on the UI thread.
// Values are those of the source opened last: each open() first reports
// them as unknown (0), then the new source's values as libmpv learns them.
class VideoPlayer : public QObject {
    Q_OBJECT
  public:
    // Initialises the engine first. Throws VideoError when the engine or the
    // player cannot start.
    // Blocks the calling thread for the tens of milliseconds libmpv takes to start.
    explicit VideoPlayer(const VideoPlayerOptions& options = {}, QObject* parent = nullptr);

    // A player with its video output attached, started off the UI thread.
    // Fails with VideoError like the constructor.
    static QCoro::Task<std::unique_ptr<VideoPlayer>> create(VideoPlayerOptions options = {},
                                                            VideoOutputOptions output = {});
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // The player's one video output, owned by the player. Attach it before
    // the first open(). Throws VideoError when disposed or already attached.
    VideoOutput* attachOutput(const VideoOutputOptions& options = {});
    VideoOutput* output() const { return output_; }

    // Replaces the current source and starts playing it. Completes once libmpv
    // has taken the source; fails with VideoError when the protocol is not
    // allowed, libmpv refuses it or the player is disposed first. A source that
    // then cannot be played is reported by errorOccurred().
    QCoro::Task<void> open(const QString& source);

    // At the end of a source, where the player rests paused on its last
    // frame, play (and a toggle) start it again from the beginning.
    void play();
    void pause();
    void togglePlayPause();
    // Asks libmpv to seek; seekCompleted() follows once the frame there is shown.
    void seek(std::chrono::milliseconds position);
    void setVolume(double percent);

    // JPEG (quality 100) of the current frame at the video's own size; nothing
    // when there is no frame or the player is disposed meanwhile.
    QCoro::Task<std::optional<QByteArray>> screenshotJpeg();

    // Ends playback, notifications and the video output. Safe to call at any
    // time and more than once; libmpv shuts down in the background.
    void dispose();
    bool isDisposed() const { return handle_ == nullptr; }
    // Players made and not yet disposed, in the whole process.
    static int liveCount();

    bool isPlaying() const { return playing_; }
    bool isBuffering() const { return buffering_; }
    // At the end of a source its position is its duration.
    std::chrono::milliseconds position() const { return position_; }
    bool isAtEnd() const { return atEnd_; }
    std::chrono::milliseconds duration() const { return duration_; }
    int width() const { return width_; }
    int height() const { return height_; }
    double volume() const { return volume_; }
    // A seek asked for has not landed yet.
    bool isSeeking() const { return seeksUnanswered_ > 0 || seekLanding_ || deferredSeek_; }

  signals:
    void playingChanged(bool playing);
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    void bufferingChanged(bool buffering);
    void volumeChanged(double percent);
    // Width and height of the decoded picture; 0 while unknown.
    void widthChanged(int width);
    void heightChanged(int height);
    void fileLoaded();
    // Every seek asked for has landed (or was refused): the current frame is
    // the one seeked to.
    void seekCompleted();
    // The current source could not be played (with libmpv's reason).
    void errorOccurred(const QString& message);

  private:
    using ReplyHandler = std::function<void(int error, const mpv_node* result)>;

    VideoPlayer(detail::MpvCore core, const VideoPlayerOptions& options,
                const std::optional<VideoOutputOptions>& output, QObject* parent);
    static detail::MpvCore startCore(const VideoPlayerOptions& options,
                                     const std::optional<VideoOutputOptions>& output);
    static void prepareEngine();

    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handleProperty(uint64_t id, const mpv_event_property& property);
    void handleReply(uint64_t id, int error, const mpv_node* result);
    void checkSeekLanded(uint64_t check, int error, const mpv_event_property& property);
    void command(const std::vector<QByteArray>& args, ReplyHandler onReply = {});
    void setProperty(const char* name, const QByteArray& value);
    void refreshProperties(std::initializer_list<uint64_t> ids);
    void beginSource();
    void sourceStarted();
    void restartAtEnd();
    void updatePlaying();
    void updateBuffering();
    void updateWidth(int width);
    void updateHeight(int height);
    bool protocolAllowed(const QString& source, QString* scheme) const;

    mpv_handle* handle_ = nullptr;
    std::unique_ptr<detail::CallbackRelay> wakeupRelay_;
    VideoOutput* output_ = nullptr;
    QStringList allowedProtocols_;
    std::unordered_map<uint64_t, ReplyHandler> pendingReplies_;
    uint64_t nextRequestId_;

    // Playlist entry of the latest open(); values of other entries are stale.
    uint64_t openGeneration_ = 0;
    // Seeks libmpv has not taken yet, and whether a taken one awaits its restart.
    int seeksUnanswered_ = 0;
    bool seekLanding_ = false;
    // A seek refused before the source's playback began, asked again at its start.
    std::optional<std::chrono::milliseconds> deferredSeek_;
    // The position read after the latest restart was the seek's target.
    bool seekPositionReached_ = false;
    std::chrono::milliseconds seekTarget_{0};
    int64_t currentEntry_ = -1;
    int64_t lastStartedEntry_ = -1;
    bool sourceActive_ = false;
    bool opening_ = false;

    bool paused_ = false;
    bool idle_ = true;
    bool pausedForCache_ = false;
    // Played to the end; the file stays loaded there.
    bool atEnd_ = false;
    bool playing_ = false;
    bool buffering_ = false;
    std::chrono::milliseconds position_{0};
    std::optional<std::chrono::milliseconds> pendingPosition_;
    std::chrono::milliseconds duration_{0};
    double volume_ = 100.0;
    int width_ = 0;
    int height_ = 0;
    QSize displaySize_;
};

}  // namespace quovex::platform
