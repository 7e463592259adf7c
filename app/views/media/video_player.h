#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"

class QVariantAnimation;

namespace quovex::platform {
class VideoOutput;
class VideoPlayer;
class VideoSurface;
}  // namespace quovex::platform

namespace quovex::app {

class FailureCard;

// Plays one video source inside the media viewer with its control bar (seek
// bar with position and length, rewind and forward by 10 s, play and pause,
// mute and volume), which fades out while the video plays and the pointer is
// elsewhere. Playback starts as soon as the source is opened. The whole
// player never takes the keyboard focus: Space and M reach it through the
// viewer's calls of togglePlayPause and toggleMute.
class VideoPlayerWidget : public QWidget {
    Q_OBJECT
  public:
    // The controls of the bar, for hit tests and tooltips.
    enum class Control { none, rewind, playPause, forward, mute, seekBar, volumeSlider };

    // `clock` times the warm-up and the hide timer; it outlives the view.
    VideoPlayerWidget(QString src, platform::Clock& clock, QWidget* parent = nullptr);
    ~VideoPlayerWidget() override;

    const QString& src() const { return src_; }
    // Opens `src` on the same player when it differs, as text, from the current one.
    void setSrc(const QString& src);

    void togglePlayPause();
    void toggleMute();

    // The engine's player once the start has made it; nothing before or after a failure.
    platform::VideoPlayer* player() const { return _player.get(); }
    bool isInitialized() const { return _isInitialized; }
    bool controlsShown() const { return _showControls; }
    bool isHovering() const { return _isHovering; }
    std::chrono::milliseconds position() const { return _position; }
    std::chrono::milliseconds duration() const { return _duration; }
    bool isPlaying() const { return _isPlaying; }
    bool isBuffering() const { return _isBuffering; }
    double volume() const { return _volume; }
    double volumeBeforeMute() const { return _volumeBeforeMute; }
    bool isMuted() const { return _isMuted; }
    // Whether the progress indicator shows in place of the picture; never
    // once the source failed.
    bool showsProgress() const { return !failure_ && (!_isInitialized || _controller == nullptr); }
    // Why the source cannot be played, shown with "Try again" in place of the
    // picture; none while it opens or plays.
    const std::optional<QString>& failure() const { return failure_; }
    FailureCard* failureCard() const { return failureCard_; }
    // Where the picture is drawn (black around it), in the view's coordinates.
    QRect pictureRect() const;

    // The seek bar's value (0 to 1) and the volume slider's.
    double seekBarValue() const;
    double volumeSliderValue() const;
    // Where a control is drawn, in the view's coordinates; its tooltip.
    QRectF controlRect(Control control) const;
    QString toolTipOf(Control control) const;
    // The icon the control shows (a Material Icons name), for buttons.
    QString iconOf(Control control) const;
    // The two time texts of the seek row.
    QString positionText() const { return _formatDuration(_position); }
    QString durationText() const { return _formatDuration(_duration); }

    void _seekRelative(int seconds);
    void _onSeekBarChanged(double value);
    void _onVolumeChanged(double value);
    // The pointer moved over the player: the bar shows and the hide timer restarts.
    void _onMouseMove();

    // MM:SS under an hour, H:MM:SS from an hour on.
    static QString _formatDuration(std::chrono::milliseconds duration);
    // Where a relative seek goes: not below 0, not beyond a known length.
    static std::chrono::milliseconds relativeSeekTarget(std::chrono::milliseconds position,
                                                        std::chrono::milliseconds duration,
                                                        int seconds);

  signals:
    // Any field the view draws changed.
    void stateChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QCoro::Task<void> _warmupAndInit();
    QCoro::Task<void> _loadVideo();
    QCoro::Task<void> openSource(quint64 ticket);
    void subscribe();
    void onWidth(int width);
    void logOpenFailure(const QString& source, const QString& error);
    // Stops the indicator and says why nothing plays.
    void fail(const QString& reason);
    void retry();
    void placeFailure();
    void _startHideControlsTimer();
    void setShowControls(bool show);
    void redraw();

    QString src_;
    platform::Clock& clock_;
    std::unique_ptr<platform::VideoPlayer> _player;
    platform::VideoOutput* _controller = nullptr;
    bool _showControls = true;
    platform::Timer _hideControlsTimer;
    bool _isHovering = false;
    bool _isInitialized = false;
    std::chrono::milliseconds _position{0};
    std::chrono::milliseconds _duration{0};
    bool _isPlaying = false;
    bool _isBuffering = false;
    double _volume = 1.0;
    double _volumeBeforeMute = 1.0;
    bool _isMuted = false;
    // The open asked for last: an older open that fails late logs, changes nothing.
    quint64 openTicket_ = 0;
    QString openedSource_;
    // The short-lived player of the warm-up, disposed with the view if it goes first.
    std::unique_ptr<platform::VideoPlayer> warmup_;

    platform::VideoSurface* surface_ = nullptr;
    QWidget* controls_ = nullptr;
    QVariantAnimation* spin_ = nullptr;
    std::optional<QString> failure_;
    FailureCard* failureCard_ = nullptr;
};

}  // namespace quovex::app
