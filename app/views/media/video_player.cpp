/*
 * Shows one video with a painted control bar over it, loads the player in stages and recovers from
 * failures. The constructor starts _warmupAndInit. It starts the engine off the UI thread, makes a
 * short-lived warm-up player and then the playing one, puts a VideoSurface under
 * PlayerControlsLayer, subscribes to the player's signals and opens the source. onWidth marks the
 * widget initialized at the first positive frame width and plays from zero. Player signals write
 * the widget's fields and call redraw, which syncs the surface, failure card and spinner and
 * repaints both layers. The controls layer takes geometry from ControlLayout and state from the
 * widget's getters, and calls back into the widget's methods; each open carries a ticket, so only
 * the newest open reports a thrown error.
 */
#include "app/views/media/video_player.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>

#include "app/core/utils/media_source.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_colors.h"
#include "app/theme/text_scale.h"
#include "app/views/common/failure_card.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/spinner.h"
#include "platform/async/background_worker.h"
#include "platform/log/debug_log.h"
#include "platform/log/stack_trace.h"
#include "platform/video/video_engine.h"
#include "platform/video/video_output.h"
#include "platform/video/video_player.h"
#include "platform/video/video_surface.h"

namespace quovex::app {

namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

const QString kLogPrefix = QStringLiteral("VideoPlayerWidget: ");

// The warm-up player lives this long before it is released and the playing player is made.
constexpr milliseconds kWarmupWait = 50ms;
// After this long without pointer movement the bar fades out, but only while playing and not
// hovered.
constexpr milliseconds kHideControlsAfter = 3s;
constexpr int kFadeMs = 200;
constexpr int kSpinTurnMs = 1000;

// Logical-pixel sizes shared by ControlLayout, paintSlider, the spinner and the bottom gradient.
constexpr double kPadding = 16;
constexpr double kSeekRowHeight = 20;
constexpr double kRowGap = 8;
constexpr double kTimeTextWidth = 64;
constexpr double kButtonEdge = 40;
constexpr double kPlayButtonEdge = 56;
constexpr double kButtonGap = 12;
constexpr double kMuteGap = 24;
constexpr double kVolumeSliderWidth = 100;
constexpr double kGradientHeight = 180;
constexpr double kSpinnerDiameter = 40;
constexpr double kTrackHeight = 4;
constexpr double kKnobDiameter = 12;

// Reads the exception's what() as UTF-8, for both the log line and the failure card.
QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Where everything of the control bar goes in a player of `size`.
struct ControlLayout {
    QRectF seekRow;
    QRectF positionText;
    QRectF seekBar;
    QRectF durationText;
    QRectF rewind;
    QRectF playPause;
    QRectF forward;
    QRectF mute;
    QRectF volumeSlider;

    // Example for an 800x450 player: the row is 324 wide, so x starts at 238 and buttonsCentre is
    // 406. Rewind spans 238–278, play/pause 290–346, forward 358–398 and mute 422–462, and the
    // volume slider covers 462–562. The seek row sits at y 350, with the bar from x 88, 624 wide.
    explicit ControlLayout(const QSizeF& size) {
        const double buttonsCentre = size.height() - kPadding - kPlayButtonEdge / 2;
        const double rowWidth = kButtonEdge + kButtonGap + kPlayButtonEdge + kButtonGap +
                                kButtonEdge + kMuteGap + kButtonEdge + kVolumeSliderWidth;
        double x = (size.width() - rowWidth) / 2;
        const auto button = [&](double edge) {
            const QRectF r(x, buttonsCentre - edge / 2, edge, edge);
            x += edge;
            return r;
        };
        rewind = button(kButtonEdge);
        x += kButtonGap;
        playPause = button(kPlayButtonEdge);
        x += kButtonGap;
        forward = button(kButtonEdge);
        x += kMuteGap;
        mute = button(kButtonEdge);
        volumeSlider =
            QRectF(x, buttonsCentre - kSeekRowHeight / 2, kVolumeSliderWidth, kSeekRowHeight);

        // The seek row sits a row gap above the top of the play button, so it never overlaps the
        // button row.
        const double seekTop = buttonsCentre - kPlayButtonEdge / 2 - kRowGap - kSeekRowHeight;
        seekRow = QRectF(0, seekTop, size.width(), kSeekRowHeight);
        positionText = QRectF(kPadding, seekTop, kTimeTextWidth, kSeekRowHeight);
        durationText = QRectF(size.width() - kPadding - kTimeTextWidth, seekTop, kTimeTextWidth,
                              kSeekRowHeight);
        const double barLeft = positionText.right() + kRowGap;
        // On a player too narrow for both time texts the bar gets zero width instead of a negative
        // one, which sliderValueAt then reads as 0.
        seekBar = QRectF(barLeft, seekTop, std::max(0.0, durationText.left() - kRowGap - barLeft),
                         kSeekRowHeight);
    }

    // Control::none maps to an empty rectangle, which contains no point and gives a tooltip no
    // region.
    QRectF rectOf(VideoPlayerWidget::Control control) const {
        using Control = VideoPlayerWidget::Control;
        switch (control) {
            case Control::rewind:
                return rewind;
            case Control::playPause:
                return playPause;
            case Control::forward:
                return forward;
            case Control::mute:
                return mute;
            case Control::seekBar:
                return seekBar;
            case Control::volumeSlider:
                return volumeSlider;
            case Control::none:
                break;
        }
        return {};
    }

    VideoPlayerWidget::Control hit(const QPointF& point) const {
        using Control = VideoPlayerWidget::Control;
        // Checked in this order, and the first rectangle containing the point wins.
        for (const Control control : {Control::rewind, Control::playPause, Control::forward,
                                      Control::mute, Control::seekBar, Control::volumeSlider}) {
            if (rectOf(control).contains(point)) {
                return control;
            }
        }
        return Control::none;
    }
};

// The value (0 to 1) a slider of `track` takes at x.
double sliderValueAt(const QRectF& track, double x) {
    // A zero-width track would divide by zero below.
    if (track.width() <= 0) {
        return 0;
    }
    // Example: a track from x 88, 624 wide, pressed at x 400 gives 312 / 624 = 0.5; points left or
    // right of the track clamp to 0 or 1.
    return std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
}

void paintSlider(QPainter& painter, const QRectF& track, double value) {
    // The drawn line is only kTrackHeight tall, centred in the taller hit rectangle.
    const QRectF line(track.left(), track.center().y() - kTrackHeight / 2, track.width(),
                      kTrackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 70));
    painter.drawRoundedRect(line, kTrackHeight / 2, kTrackHeight / 2);
    QRectF played = line;
    // Value 0.25 on a 624-wide line fills 156 pixels in the accent colour over the translucent
    // white track.
    played.setWidth(line.width() * std::clamp(value, 0.0, 1.0));
    painter.setBrush(brand::accent);
    painter.drawRoundedRect(played, kTrackHeight / 2, kTrackHeight / 2);
    painter.setBrush(Qt::white);
    // The knob sits at the end of the filled part, so at 0 its left half hangs over the track's
    // left edge.
    painter.drawEllipse(QPointF(played.right(), line.center().y()), kKnobDiameter / 2,
                        kKnobDiameter / 2);
}

// An open arc in the accent colour, turned by `degrees`.
void paintTurningSpinner(QPainter& painter, const QPointF& centre, double degrees) {
    // The translate and rotate turn the spinner about its own centre, and restore keeps them from
    // affecting later painting.
    painter.save();
    painter.translate(centre);
    painter.rotate(degrees);
    paintSpinner(painter, QPointF(0, 0), kSpinnerDiameter, std::nullopt, brand::accent);
    painter.restore();
}

// The control bar layer over the whole player: one painted widget with hit
// regions and tooltips, faded by painter opacity. Every press on it that is
// not on a control toggles playback.
class PlayerControlsLayer : public QWidget {
  public:
    // The fade animation is a QObject child of this layer, so it is deleted with it.
    explicit PlayerControlsLayer(VideoPlayerWidget* player)
        : QWidget(player), player_(player), fade_(new QVariantAnimation(this)) {
        setFocusPolicy(Qt::NoFocus);
        // Tracking delivers moves without a pressed button, so any pointer movement over the video
        // re-shows the bar through _onMouseMove.
        setMouseTracking(true);
        // Qt does not fill this layer's background before painting, so the video surface under it
        // stays visible wherever nothing is drawn.
        setAttribute(Qt::WA_NoSystemBackground);
        fade_->setDuration(kFadeMs);
        connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toDouble();
            update();
        });
    }

    void fadeTo(bool shown) {
        const double target = shown ? 1.0 : 0.0;
        // A fade already running toward the same end is left alone, so repeated calls do not
        // restart its 200 ms.
        if (fade_->state() == QAbstractAnimation::Running && fade_->endValue() == target) {
            return;
        }
        fade_->stop();
        if (opacity_ == target) {
            return;
        }
        // Starting from the current opacity lets a reversed fade continue smoothly. Example:
        // fading out at 0.6 and then shown again goes 0.6 → 1.
        fade_->setStartValue(opacity_);
        fade_->setEndValue(target);
        fade_->start();
    }

    double opacity() const { return opacity_; }
    void setSpinAngle(double degrees) { spinAngle_ = degrees; }

  protected:
    // Tooltips are resolved per control region, because the layer is one widget without child
    // buttons.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const ControlLayout layout(size());
            const VideoPlayerWidget::Control control = layout.hit(help->pos());
            const QString text = player_->toolTipOf(control);
            // The seek bar, volume slider and empty area have no text, so any tooltip already
            // showing is hidden.
            if (text.isEmpty()) {
                QToolTip::hideText();
                event->ignore();
            } else {
                // Passing the control's rectangle makes Qt hide the tooltip once the pointer
                // leaves that control.
                QToolTip::showText(help->globalPos(), text, this,
                                   layout.rectOf(control).toAlignedRect());
            }
            // The event counts as handled either way, so QWidget's own tooltip handling never
            // runs.
            return true;
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Dropping the cached picture makes the next paint rebuild it for the new width.
        gradient_ = QImage();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The buffering spinner is drawn before the opacity check, so it stays visible while the
        // bar is faded out.
        if (player_->isBuffering() && player_->isInitialized()) {
            paintTurningSpinner(painter, QRectF(rect()).center(), spinAngle_);
        }
        if (opacity_ <= 0) {
            return;
        }
        // Opacity applies to the gradient, texts, sliders and icons alike, which is how the whole
        // bar fades as one.
        painter.setOpacity(opacity_);
        paintGradient(painter);
        painter.setRenderHint(QPainter::Antialiasing);
        const ControlLayout layout(size());
        using Control = VideoPlayerWidget::Control;

        painter.setFont(scaledFont(12));
        // A shadow keeps the times readable over a bright picture.
        for (const bool shadow : {true, false}) {
            // The dark copy drawn one pixel down-right comes first, then the white text over it.
            const QPointF offset = shadow ? QPointF(1, 1) : QPointF();
            painter.setPen(shadow ? QColor(0, 0, 0, 200) : QColor(Qt::white));
            painter.drawText(layout.positionText.translated(offset),
                             Qt::AlignLeft | Qt::AlignVCenter, player_->positionText());
            painter.drawText(layout.durationText.translated(offset),
                             Qt::AlignRight | Qt::AlignVCenter, player_->durationText());
        }
        paintSlider(painter, layout.seekBar, player_->seekBarValue());

        const QColor icon(255, 255, 255, 230);
        drawMaterialIcon(painter, layout.rewind, player_->iconOf(Control::rewind), icon, 28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawEllipse(layout.playPause);
        drawMaterialIcon(painter, layout.playPause, player_->iconOf(Control::playPause), Qt::white,
                         36);
        drawMaterialIcon(painter, layout.forward, player_->iconOf(Control::forward), icon, 28);
        drawMaterialIcon(painter, layout.mute, player_->iconOf(Control::mute), icon, 24);
        // The left inset of one knob radius keeps the knob inside the slider's rectangle at value
        // 0; drag uses the same inset rectangle, so the value follows the knob.
        paintSlider(painter, layout.volumeSlider.adjusted(kKnobDiameter / 2, 0, 0, 0),
                    player_->volumeSliderValue());
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Every press is accepted, so none reaches the player widget or its parents.
        event->accept();
        if (event->button() != Qt::LeftButton) {
            return;
        }
        const ControlLayout layout(size());
        pressed_ = layout.hit(event->position());
        // A press that starts on no control may become a play/pause toggle on release.
        pressedOutside_ = pressed_ == VideoPlayerWidget::Control::none;
        // Calling drag at the press makes a click on a slider jump there at once, not only after a
        // move.
        drag(event->position());
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        // Each move restarts the hide countdown, whether or not a button is held.
        player_->_onMouseMove();
        if (event->buttons() & Qt::LeftButton) {
            drag(event->position());
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() != Qt::LeftButton) {
            return;
        }
        using Control = VideoPlayerWidget::Control;
        // The exchanges reset the press state, so the next press starts clean even when this
        // release does nothing.
        const Control pressed = std::exchange(pressed_, Control::none);
        const bool outside = std::exchange(pressedOutside_, false);
        const Control released = ControlLayout(size()).hit(event->position());
        // Press and release must both miss every control to toggle. Example: pressing on the
        // picture and releasing on mute does nothing.
        if (outside) {
            if (released == Control::none) {
                player_->togglePlayPause();
            }
            return;
        }
        // A button acts only when the press and the release land on the same control, so sliding
        // off a button cancels it.
        if (released != pressed) {
            return;
        }
        switch (pressed) {
            case Control::rewind:
                player_->_seekRelative(-10);
                break;
            case Control::playPause:
                player_->togglePlayPause();
                break;
            case Control::forward:
                player_->_seekRelative(10);
                break;
            case Control::mute:
                player_->toggleMute();
                break;
            // The sliders need nothing on release, because drag already applied their values.
            default:
                break;
        }
    }

  private:
    // Sliders follow the pointer from the press on, also while dragging.
    void drag(const QPointF& position) {
        // While the seek bar is held, every move issues a seek to the matching fraction of the
        // duration.
        const ControlLayout layout(size());
        if (pressed_ == VideoPlayerWidget::Control::seekBar) {
            player_->_onSeekBarChanged(sliderValueAt(layout.seekBar, position.x()));
        } else if (pressed_ == VideoPlayerWidget::Control::volumeSlider) {
            player_->_onVolumeChanged(sliderValueAt(
                layout.volumeSlider.adjusted(kKnobDiameter / 2, 0, 0, 0), position.x()));
        }
    }

    // Drawn from a picture made once per size: a gradient fill of this size
    // on every video frame would stall the UI thread.
    void paintGradient(QPainter& painter) {
        // Built in device pixels so it stays sharp. Example: an 800-wide layer at ratio 1.5 gives
        // a 1200x270 image, drawn back at 800x180 after setDevicePixelRatio.
        const double ratio = devicePixelRatioF();
        const QSize pixels(int(std::ceil(width() * ratio)),
                           int(std::ceil(kGradientHeight * ratio)));
        if (gradient_.size() != pixels) {
            gradient_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            gradient_.fill(Qt::transparent);
            QPainter fill(&gradient_);
            QLinearGradient shade(0, 0, 0, pixels.height());
            // Dark enough under the time texts to read them over a bright picture.
            shade.setColorAt(0, QColor(0, 0, 0, 0));
            shade.setColorAt(0.45, QColor(0, 0, 0, 130));
            shade.setColorAt(1, QColor(0, 0, 0, 215));
            fill.fillRect(gradient_.rect(), shade);
            gradient_.setDevicePixelRatio(ratio);
        }
        // Anchored to the bottom edge, so only the lowest 180 logical pixels are darkened.
        painter.drawImage(QPointF(0, height() - kGradientHeight), gradient_);
    }

    VideoPlayerWidget* player_;
    QVariantAnimation* fade_;
    // Starts at 1: the bar is shown until the first hide countdown runs out.
    double opacity_ = 1.0;
    // Set on every frame of the player's spin animation; only read when painting the buffering
    // spinner.
    double spinAngle_ = 0;
    // The control under the left press, kept until release so that button actions and slider drags
    // refer to it.
    VideoPlayerWidget::Control pressed_ = VideoPlayerWidget::Control::none;
    bool pressedOutside_ = false;
    // Cached gradient, rebuilt only when its pixel size changes.
    QImage gradient_;
};

}  // namespace

VideoPlayerWidget::VideoPlayerWidget(QString src, platform::Clock& clock, QWidget* parent)
    : QWidget(parent), src_(std::move(src)), clock_(clock) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    // controls_ holds this layer; setShowControls casts it back to reach fadeTo.
    auto* controls = new PlayerControlsLayer(this);
    controls_ = controls;
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(kSpinTurnMs);
    // A loop count of -1 turns the spinner forever until redraw stops it.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this, controls](const QVariant& v) {
        controls->setSpinAngle(v.toDouble());
        // An 80x80 box centred on the widget covers the 40-wide spinner, so only that area
        // repaints on each frame.
        const QRectF box(QRectF(rect()).center() - QPointF(kSpinnerDiameter, kSpinnerDiameter),
                         QSizeF(2 * kSpinnerDiameter, 2 * kSpinnerDiameter));
        // The spinner is painted by whichever widget draws it in the current state: the player
        // while showsProgress holds, otherwise the controls layer.
        if (showsProgress()) {
            update(box.toAlignedRect());
        } else {
            controls->update(box.toAlignedRect());
        }
    });
    // The card's action starts the load over through retry.
    failureCard_ = new FailureCard([this] { retry(); }, this);
    failureCard_->setObjectName(QStringLiteral("videoFailure"));
    failureCard_->hide();
    redraw();
    // After the first frame: the bar hides 3 s later if the video plays by then.
    QTimer::singleShot(0, this, [this] { _startHideControlsTimer(); });
    // The returned task is not awaited; the QPointer checks inside it handle the widget being
    // destroyed before it finishes.
    _warmupAndInit();
}

// Both players are disposed explicitly; warmup_ is non-null here only when the widget dies during
// the warm-up wait.
VideoPlayerWidget::~VideoPlayerWidget() {
    _hideControlsTimer.cancel();
    if (warmup_) {
        warmup_->dispose();
    }
    if (_player) {
        _player->dispose();
    }
}

// An unchanged source does nothing, so the current playback and any failure stay as they are.
void VideoPlayerWidget::setSrc(const QString& src) {
    if (src == src_) {
        return;
    }
    src_ = src;
    failure_.reset();
    // Without a player yet, only src_ changes; the pending _warmupAndInit reads it when it reaches
    // openSource.
    if (_player) {
        _loadVideo();
    } else {
        redraw();
    }
}

// The QPointer is checked after every suspension, because the widget may be deleted while the
// coroutine waits.
QCoro::Task<void> VideoPlayerWidget::_warmupAndInit() {
    QPointer<VideoPlayerWidget> self(this);
    try {
        // The first start of the engine takes tens of milliseconds: not on the UI thread.
        co_await platform::runInBackground(&platform::VideoEngine::ensureInitialized);
    } catch (const std::exception& error) {
        platform::debugLogWithStackTrace(
            kLogPrefix + QStringLiteral("Failed to initialize video engine: ") + errorText(error));
        // Logging still happens for a destroyed widget, but its failure card is touched only while
        // it exists.
        if (self) {
            fail(QStringLiteral("The video engine could not be started: ") + errorText(error));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    try {
        // A first player that lives briefly, so the one that plays starts on a warm engine.
        std::unique_ptr<platform::VideoPlayer> warm =
            co_await platform::VideoPlayer::create(platform::VideoPlayerOptions::forViewer());
        if (!self) {
            co_return;
        }
        // Storing the warm player in the member lets the destructor dispose it if the widget goes
        // away during the sleep.
        warmup_ = std::move(warm);
        co_await clock_.sleep(kWarmupWait);
        if (!self) {
            co_return;
        }
        // Released before the playing player is made, so both do not live at once.
        warmup_.reset();

        std::unique_ptr<platform::VideoPlayer> made =
            co_await platform::VideoPlayer::create(platform::VideoPlayerOptions::forViewer());
        if (!self) {
            co_return;
        }
        _player = std::move(made);
    } catch (const std::exception& error) {
        if (self) {
            warmup_.reset();
            platform::debugLogWithStackTrace(
                kLogPrefix + QStringLiteral("Failed to create the player: ") + errorText(error));
            fail(QStringLiteral("The video player could not be made: ") + errorText(error));
        }
        co_return;
    }
    _controller = _player->output();
    // The surface shows the player's output and fills the widget; stacked under the controls
    // layer, so painting and presses stay on the bar.
    surface_ = new platform::VideoSurface(_controller, this);
    surface_->setFocusPolicy(Qt::NoFocus);
    surface_->setGeometry(rect());
    surface_->stackUnder(controls_);
    subscribe();
    redraw();
    // A new ticket marks this open as the newest, so a failure from any earlier open is ignored.
    const quint64 ticket = ++openTicket_;
    co_await openSource(ticket);
}

QCoro::Task<void> VideoPlayerWidget::_loadVideo() {
    // Clearing the flag hides the surface until onWidth sees a frame of the new source, and the
    // spinner shows meanwhile.
    _isInitialized = false;
    redraw();
    try {
        // Called on the UI thread here, unlike the first start, which ran in the background.
        platform::VideoEngine::ensureInitialized();
    } catch (const std::exception& error) {
        platform::debugLogWithStackTrace(
            kLogPrefix + QStringLiteral("Failed to initialize video engine during reload: ") +
            errorText(error));
        fail(QStringLiteral("The video engine could not be started: ") + errorText(error));
        co_return;
    }
    // Reload and first load share openSource; the incremented ticket supersedes any open still in
    // flight.
    const quint64 ticket = ++openTicket_;
    co_await openSource(ticket);
}

QCoro::Task<void> VideoPlayerWidget::openSource(quint64 ticket) {
    QPointer<VideoPlayerWidget> self(this);
    QString normalized;
    try {
        // A source that cannot be normalized fails at once, without asking the player.
        normalized = normalizeMediaSource(src_);
    } catch (const std::exception& error) {
        logOpenFailure(src_, errorText(error));
        fail(errorText(error));
        co_return;
    }
    // Remembered so that later player errors can be logged with the source they belong to.
    openedSource_ = normalized;
    try {
        co_await _player->open(normalized);
    } catch (const std::exception& error) {
        // A view gone meanwhile, or an open that a newer one replaced, says nothing.
        if (self && ticket == openTicket_) {
            logOpenFailure(normalized, errorText(error));
            fail(errorText(error));
        }
    }
}

void VideoPlayerWidget::logOpenFailure(const QString& source, const QString& error) {
    platform::debugLogWithStackTrace(kLogPrefix + QStringLiteral("open failed src=") + source +
                                     QStringLiteral(" err=") + error);
}

void VideoPlayerWidget::subscribe() {
    using platform::VideoPlayer;
    // All connections use this as context, so they end with the widget.
    VideoPlayer* player = _player.get();
    connect(player, &VideoPlayer::playingChanged, this, [this](bool playing) {
        _isPlaying = playing;
        redraw();
    });
    connect(player, &VideoPlayer::positionChanged, this, [this](milliseconds position) {
        _position = position;
        // Position ticks repaint only the seek row of the bar instead of calling redraw, which
        // would repaint both layers in full.
        controls_->update(ControlLayout(size()).seekRow.toAlignedRect());
        emit stateChanged();
    });
    connect(player, &VideoPlayer::durationChanged, this, [this](milliseconds duration) {
        _duration = duration;
        redraw();
    });
    connect(player, &VideoPlayer::bufferingChanged, this, [this](bool buffering) {
        _isBuffering = buffering;
        redraw();
    });
    connect(player, &VideoPlayer::volumeChanged, this, [this](double percent) {
        // The player reports volume in percent, and the widget keeps it as 0 to 1: 40 becomes 0.4.
        _volume = percent / 100.0;
        redraw();
    });
    connect(player, &VideoPlayer::widthChanged, this, &VideoPlayerWidget::onWidth);
    connect(player, &VideoPlayer::errorOccurred, this, [this](const QString& message) {
        logOpenFailure(openedSource_, message);
        fail(message);
    });
}

void VideoPlayerWidget::fail(const QString& reason) {
    // Setting failure_ makes redraw show and centre the card and stop the spinner.
    failure_ = reason;
    failureCard_->view()->setFailure(QStringLiteral("Could not play the video"), reason);
    redraw();
}

// The player (or, without one, the engine) starts over on the same source.
void VideoPlayerWidget::retry() {
    failure_.reset();
    redraw();
    // With a player, only the source is reopened; without one, the full start runs again unless a
    // warm-up is still under way, which warmup_ being held shows.
    if (_player) {
        _loadVideo();
    } else if (!warmup_) {
        _warmupAndInit();
    }
}

void VideoPlayerWidget::placeFailure() {
    // The card keeps its preferred size but never grows past the widget, and is centred in it.
    const QSize size = failureCard_->sizeHint().boundedTo(this->size());
    failureCard_->setGeometry(
        QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void VideoPlayerWidget::onWidth(int width) {
    // Only the first positive width after a (re)load counts; later width changes do not restart
    // playback.
    if (width <= 0 || _isInitialized) {
        return;
    }
    // Marking initialized before redraw makes the surface visible and lets the spinner stop.
    _isInitialized = true;
    redraw();
    // Once that frame is drawn: from the start, playing.
    QTimer::singleShot(0, this, [this] {
        if (!_player) {
            return;
        }
        _player->seek(0ms);
        if (!_player->isPlaying()) {
            _player->play();
        }
    });
}

void VideoPlayerWidget::togglePlayPause() {
    if (_player) {
        _player->togglePlayPause();
    }
}

void VideoPlayerWidget::toggleMute() {
    // _volume is not written here; it follows the player's volumeChanged signal after setVolume.
    if (_isMuted) {
        _isMuted = false;
        if (_player) {
            _player->setVolume(_volumeBeforeMute * 100.0);
        }
    } else {
        // At volume 0, unmuting returns to full volume. Example: at 0.4, mute remembers 0.4, and
        // unmute sets 40 percent again.
        _volumeBeforeMute = _volume > 0 ? _volume : 1.0;
        _isMuted = true;
        if (_player) {
            _player->setVolume(0);
        }
    }
    redraw();
}

milliseconds VideoPlayerWidget::relativeSeekTarget(milliseconds position, milliseconds duration,
                                                   int seconds) {
    // Examples: position 5 s and −10 gives −5 s, clamped to 0; position 95 s, duration 100 s and
    // +10 gives 105 s, clamped to 100 s.
    milliseconds target = position + std::chrono::seconds(seconds);
    if (target < 0ms) {
        target = 0ms;
    }
    // Without a known length there is no end to stop at.
    if (duration > 0ms && target > duration) {
        target = duration;
    }
    return target;
}

void VideoPlayerWidget::_seekRelative(int seconds) {
    if (_player) {
        _player->seek(relativeSeekTarget(_position, _duration, seconds));
    }
}

double VideoPlayerWidget::seekBarValue() const {
    // An unknown or zero duration shows an empty bar instead of dividing by zero.
    if (_duration < 1ms) {
        return 0;
    }
    return std::clamp(double(_position.count()) / double(_duration.count()), 0.0, 1.0);
}

void VideoPlayerWidget::_onSeekBarChanged(double value) {
    if (_player) {
        // Example: 0.25 of a 120000 ms duration seeks to 30000 ms; with no known duration every
        // value seeks to 0.
        _player->seek(milliseconds(std::llround(value * double(_duration.count()))));
    }
}

double VideoPlayerWidget::volumeSliderValue() const {
    return _isMuted ? 0.0 : _volume;
}

void VideoPlayerWidget::_onVolumeChanged(double value) {
    _volume = value;
    // Dragging the slider to 0 counts as muted, and any other value unmutes.
    _isMuted = value == 0.0;
    redraw();
    if (_player) {
        // The player takes percent: 0.5 becomes 50.
        _player->setVolume(value * 100.0);
    }
}

QString VideoPlayerWidget::_formatDuration(milliseconds duration) {
    // Milliseconds are truncated to whole seconds and negatives become 0. Example: 3725000 ms
    // gives 1 hour, 2 minutes, 5 seconds, "1:02:05"; 65000 ms gives "01:05".
    const qint64 total = std::max<qint64>(0, duration.count() / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(minutes, 2, 10, QLatin1Char('0'))
                                          .arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesAndSeconds
                     : minutesAndSeconds;
}

QRectF VideoPlayerWidget::controlRect(Control control) const {
    return ControlLayout(size()).rectOf(control);
}

// The sliders and Control::none give an empty string, which the controls layer treats as no
// tooltip.
QString VideoPlayerWidget::toolTipOf(Control control) const {
    switch (control) {
        case Control::rewind:
            return QStringLiteral("Rewind 10s");
        case Control::playPause:
            return _isPlaying ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)");
        case Control::forward:
            return QStringLiteral("Forward 10s");
        case Control::mute:
            return _isMuted ? QStringLiteral("Unmute (M)") : QStringLiteral("Mute (M)");
        default:
            return {};
    }
}

QString VideoPlayerWidget::iconOf(Control control) const {
    switch (control) {
        case Control::rewind:
            return QStringLiteral("replay_10");
        case Control::playPause:
            return _isPlaying ? QStringLiteral("pause") : QStringLiteral("play_arrow");
        case Control::forward:
            return QStringLiteral("forward_10");
        case Control::mute:
            // A volume of 0 shows the muted icon even when not muted.
            return _isMuted || _volume == 0 ? QStringLiteral("volume_off")
                                            : QStringLiteral("volume_up");
        default:
            return {};
    }
}

QRect VideoPlayerWidget::pictureRect() const {
    // Without a player or a known frame size the whole widget counts as the picture.
    if (!_player || _player->width() <= 0 || _player->height() <= 0) {
        return rect();
    }
    QSizeF picture(_player->width(), _player->height());
    // Example: a 1920x1080 frame in an 800x600 widget scales to 800x450 and, centred, starts at y
    // 75.
    picture.scale(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF box(QPointF(0, 0), picture);
    box.moveCenter(QRectF(rect()).center());
    return box.toAlignedRect();
}

void VideoPlayerWidget::_startHideControlsTimer() {
    // The condition is checked when the timer fires, so hovering or pausing meanwhile keeps the
    // bar.
    _hideControlsTimer = clock_.singleShot(kHideControlsAfter, [this] {
        if (!_isHovering && _isPlaying) {
            setShowControls(false);
        }
    });
}

void VideoPlayerWidget::_onMouseMove() {
    // Re-shown only when hidden, so moves over a shown bar do not emit stateChanged each time.
    if (!_showControls) {
        setShowControls(true);
    }
    _startHideControlsTimer();
}

void VideoPlayerWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // While hovered the bar stays up: the hide timer checks _isHovering.
    _isHovering = true;
    setShowControls(true);
}

void VideoPlayerWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _isHovering = false;
    // Leaving starts a fresh countdown instead of hiding at once.
    _startHideControlsTimer();
}

void VideoPlayerWidget::setShowControls(bool show) {
    _showControls = show;
    static_cast<PlayerControlsLayer*>(controls_)->fadeTo(show);
    emit stateChanged();
}

void VideoPlayerWidget::redraw() {
    if (surface_) {
        // The surface stays hidden until onWidth marks the video initialized, so no stale or empty
        // frame shows.
        surface_->setVisible(_isInitialized);
    }
    // A failure always stops the spinner; otherwise it turns while showsProgress holds or the
    // player buffers.
    const bool spinning = !failure_ && (showsProgress() || _isBuffering);
    failureCard_->setVisible(failure_.has_value());
    if (failure_) {
        placeFailure();
        // Raised so the card sits above both the surface and the controls layer.
        failureCard_->raise();
    }
    // A running spinner is not restarted, so repeated redraws keep its angle.
    if (spinning && spin_->state() != QAbstractAnimation::Running) {
        spin_->start();
    } else if (!spinning) {
        spin_->stop();
    }
    update();
    controls_->update();
    emit stateChanged();
}

void VideoPlayerWidget::paintEvent(QPaintEvent*) {
    // While showsProgress is false, the controls layer draws the spinner instead.
    if (!showsProgress()) {
        return;
    }
    QPainter painter(this);
    paintTurningSpinner(painter, QRectF(rect()).center(), spin_->currentValue().toDouble());
}

void VideoPlayerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both the controls layer and the surface always cover the whole widget; ControlLayout derives
    // everything else from that size.
    controls_->setGeometry(rect());
    if (surface_) {
        surface_->setGeometry(rect());
    }
    placeFailure();
}

}  // namespace quovex::app
