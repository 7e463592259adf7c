/*
 * Drives one libmpv core from its owner's thread: the constructor observes the properties in
 * kObserved and installs a wakeup relay whose callback runs drainEvents, which reads every queued
 * event and passes it to handleEvent. Requests go out without waiting, through command and
 * setProperty; commands that need an answer get an id from nextRequestId_, and their handler waits
 * in pendingReplies_ until handleReply matches the reply. Each open() starts a new generation with
 * beginSource, which marks the source inactive; per-source values are ignored until sourceStarted
 * links the loadfile answer to libmpv's start of that playlist entry. A seek counts as landed only
 * after libmpv takes it, a playback restart follows, and reads show the target position with
 * seeking finished. dispose hands the handle and output to a background teardown and fails every
 * waiting reply.
 */
#include "platform/video/video_player.h"

#include <mpv/client.h>

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QtConcurrent>

#include <clocale>
#include <cstring>

#include <qcoro/qcorofuture.h>

#include "platform/video/mpv_core.h"
#include "platform/video/mpv_teardown.h"
#include "platform/video/video_engine.h"
#include "platform/video/video_error.h"
#include "platform/video/video_frame.h"
#include "platform/video/video_output.h"

namespace quovex::platform {
namespace {

using std::chrono::milliseconds;

// Each value is the reply_userdata of one observation, so a change event's id picks its entry in
// kObserved; the ids stay far below the seek checks (998, 999) and the refresh ids (1001 to 1011),
// so no two kinds of reply share an id.
enum Property : uint64_t {
    kPause = 1,
    kIdleActive,
    kTimePos,
    kDuration,
    kPausedForCache,
    kVolume,
    kWidth,
    kHeight,
    kDisplayWidth,
    kDisplayHeight,
    kEofReached,
};

// The format is the one libmpv is asked to deliver; handleProperty drops any value that arrives in
// another format.
struct ObservedProperty {
    Property id;
    const char* name;
    mpv_format format;
    // Belongs to the source being played; ignored while an older source's values may arrive.
    bool perSource;
};

// The constructor observes every entry; perSource entries are dropped while sourceActive_ is
// false, between an open() and the start of its entry.
constexpr ObservedProperty kObserved[] = {
    {kPause, "pause", MPV_FORMAT_FLAG, false},
    {kIdleActive, "idle-active", MPV_FORMAT_FLAG, false},
    {kTimePos, "time-pos", MPV_FORMAT_DOUBLE, true},
    {kDuration, "duration", MPV_FORMAT_DOUBLE, true},
    {kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG, true},
    {kVolume, "volume", MPV_FORMAT_DOUBLE, false},
    {kWidth, "width", MPV_FORMAT_INT64, true},
    {kHeight, "height", MPV_FORMAT_INT64, true},
    {kDisplayWidth, "dwidth", MPV_FORMAT_INT64, true},
    {kDisplayHeight, "dheight", MPV_FORMAT_INT64, true},
    {kEofReached, "eof-reached", MPV_FORMAT_FLAG, true},
};

// Linear search over the small table; an id that belongs to no entry gives null, and callers then
// ignore the value.
const ObservedProperty* observed(uint64_t id) {
    for (const auto& property : kObserved) {
        if (property.id == id) {
            return &property;
        }
    }
    return nullptr;
}

// Request ids: replies to property reads carry kRefreshBase + the property id;
// commands that await an answer count up from kFirstRequestId.
constexpr uint64_t kRefreshBase = 1000;
// The position read after a playback restart, to tell the seek's restart
// from the one that starts the file.
constexpr uint64_t kSeekCheckId = kRefreshBase - 1;
// Read right after that position: once a queued seek has begun, the position
// already reads its target while the frame shown is still the old one.
constexpr uint64_t kSeekingCheckId = kRefreshBase - 2;
// A precise seek lands on the frame at the position asked for.
constexpr milliseconds kSeekTolerance(100);
// Command ids start far above every property, refresh and check id; id 0 is kept for commands
// whose reply nobody waits for.
constexpr uint64_t kFirstRequestId = uint64_t(1) << 20;
// Passed to reply handlers whose request ended with the player.
constexpr int kDisposedError = -10000;

// Used by screenshotJpeg for the background encode.
constexpr int kJpegQuality = 100;

// Touched on the UI thread only, where players are made and disposed.
int livePlayers = 0;

// prepareEngine and startCore both run on a pool thread, and a VideoError thrown there becomes an
// MpvCore holding the message, so create() can throw it again after the await.
QFuture<detail::MpvCore> startCoreInBackground(const VideoPlayerOptions& options,
                                               const VideoOutputOptions& output,
                                               void (*prepareEngine)()) {
    return QtConcurrent::run([options, output, prepareEngine] {
        try {
            prepareEngine();
        } catch (const VideoError& error) {
            return detail::MpvCore{.error = error.message()};
        }
        return detail::startCore(options, output);
    });
}

// Truncates to whole milliseconds, e.g. 1.2345 s gives 1234 ms; zero, negative and NaN seconds all
// fail the comparison and give 0.
milliseconds fromSeconds(double seconds) {
    return seconds > 0 ? milliseconds(static_cast<int64_t>(seconds * 1000.0)) : milliseconds(0);
}

// kDisposedError is not a libmpv code, so it gets its own text instead of going to mpvErrorText.
QString errorText(int error) {
    if (error == kDisposedError) {
        return QStringLiteral("The video player was disposed");
    }
    return detail::mpvErrorText(error);
}

// Looks in loadfile's result map for an int64 "playlist_entry_id"; a missing result, a non-map
// result or no such key gives nullopt.
std::optional<int64_t> playlistEntryId(const mpv_node* result) {
    if (result == nullptr || result->format != MPV_FORMAT_NODE_MAP || result->u.list == nullptr) {
        return std::nullopt;
    }
    for (int i = 0; i < result->u.list->num; ++i) {
        const mpv_node& value = result->u.list->values[i];
        if (std::strcmp(result->u.list->keys[i], "playlist_entry_id") == 0 &&
            value.format == MPV_FORMAT_INT64) {
            return value.u.int64;
        }
    }
    return std::nullopt;
}

}  // namespace

// Starts the core on the calling thread and throws on failure; with no output options, the output
// is attached later through attachOutput.
VideoPlayer::VideoPlayer(const VideoPlayerOptions& options, QObject* parent)
    : VideoPlayer(startCore(options, std::nullopt), options, std::nullopt, parent) {}

VideoPlayer::VideoPlayer(detail::MpvCore core, const VideoPlayerOptions& options,
                         const std::optional<VideoOutputOptions>& output, QObject* parent)
    : QObject(parent),
      handle_(core.handle),
      allowedProtocols_(options.allowedProtocols),
      nextRequestId_(kFirstRequestId) {
    // Undone once, by dispose, whose null-handle check stops a second decrement.
    ++livePlayers;
    for (const auto& property : kObserved) {
        mpv_observe_property(handle_, property.id, property.name, property.format);
    }
    // drainEvents is the only reader of libmpv's event queue; the relay is what turns libmpv's
    // wakeup into that call.
    wakeupRelay_ = std::make_unique<detail::CallbackRelay>(this, [this] { drainEvents(); });
    mpv_set_wakeup_callback(handle_, &detail::CallbackRelay::notify, wakeupRelay_.get());
    // Made here only when the core already has a render context.
    if (core.renderContext != nullptr) {
        output_ = new VideoOutput(core.renderContext, output->hardwareAcceleration, this);
    }
}

// The synchronous start: a failure that the background path returns as text is thrown here at
// once.
detail::MpvCore VideoPlayer::startCore(const VideoPlayerOptions& options,
                                       const std::optional<VideoOutputOptions>& output) {
    prepareEngine();
    detail::MpvCore core = detail::startCore(options, output);
    if (!core.error.isEmpty()) {
        throw VideoError(core.error);
    }
    return core;
}

// The engine is set up first, then LC_NUMERIC is reset on every start, because anything in the
// process may have changed it since.
void VideoPlayer::prepareEngine() {
    VideoEngine::ensureInitialized();
    // Qt applies the user's locale, under which libmpv refuses to start.
    std::setlocale(LC_NUMERIC, "C");
}

QCoro::Task<std::unique_ptr<VideoPlayer>> VideoPlayer::create(VideoPlayerOptions options,
                                                              VideoOutputOptions output) {
    // Starting the engine and a core blocks for tens of milliseconds: keep that off the UI thread.
    // (The future is made apart from the co_await: g++ 12 mishandles lambdas inside it.)
    QFuture<detail::MpvCore> starting = startCoreInBackground(options, output, &prepareEngine);
    const detail::MpvCore core = co_await starting;
    if (!core.error.isEmpty()) {
        throw VideoError(core.error);
    }
    // Made with no parent, so the returned unique_ptr is its only owner.
    co_return std::unique_ptr<VideoPlayer>(new VideoPlayer(core, options, output, nullptr));
}

VideoPlayer::~VideoPlayer() {
    dispose();
}

// A player gets one output: a second call throws instead of making another render context on the
// same handle.
VideoOutput* VideoPlayer::attachOutput(const VideoOutputOptions& options) {
    if (isDisposed()) {
        throw VideoError(errorText(kDisposedError));
    }
    if (output_ != nullptr) {
        throw VideoError(QStringLiteral("The video player already has an output"));
    }
    QString error;
    mpv_render_context* context = detail::createRenderContext(handle_, &error);
    if (context == nullptr) {
        throw VideoError(error);
    }
    // The render context is made first, and only then are the decoder and video output switched
    // over to it.
    setProperty("hwdec", detail::hardwareDecoding(options));
    setProperty("vo", "libmpv");
    output_ = new VideoOutput(context, options.hardwareAcceleration, this);
    // An output attached after the picture size is already known starts with that size; otherwise
    // it stays empty until both display dimensions arrive.
    output_->setVideoSize(displaySize_);
    return output_;
}

QCoro::Task<void> VideoPlayer::open(const QString& source) {
    if (isDisposed()) {
        throw VideoError(errorText(kDisposedError));
    }
    QString scheme;
    if (!protocolAllowed(source, &scheme)) {
        throw VideoError(QStringLiteral("Protocol not allowed: %1").arg(scheme));
    }
    // beginSource emits signals whose receivers may delete this player, so it is checked again
    // before any further use.
    QPointer<VideoPlayer> self(this);
    beginSource();
    if (!self || isDisposed()) {
        throw VideoError(errorText(kDisposedError));
    }
    // The promise is shared with the reply handler, so the coroutine waits only on its future and
    // still finishes when the handler runs after the player is gone.
    auto outcome = std::make_shared<QPromise<QString>>();
    QFuture<QString> accepted = outcome->future();
    outcome->start();
    // A reply whose generation is no longer current still settles its caller's task but leaves the
    // newer source's state alone.
    const uint64_t generation = openGeneration_;
    // Unpaused before loading, so the new source starts playing even if the previous one was
    // paused.
    setProperty("pause", "no");
    command({"loadfile", source.toUtf8(), "replace"},
            [this, generation, outcome](int error, const mpv_node* result) {
                const bool current = generation == openGeneration_;
                if (error < 0) {
                    if (current) {
                        opening_ = false;
                        updateBuffering();
                    }
                    outcome->addResult(errorText(error));
                } else {
                    if (current) {
                        // The entry may have started before this answer arrived.
                        const std::optional<int64_t> entry = playlistEntryId(result);
                        currentEntry_ = entry.value_or(-1);
                        // If libmpv has already reported the start of this entry, the source
                        // starts now; otherwise the START_FILE handling starts it once
                        // currentEntry_ matches. An answer with no entry id is taken as started at
                        // once.
                        if (!entry || lastStartedEntry_ == *entry) {
                            sourceStarted();
                        }
                    }
                    outcome->addResult(QString());
                }
                outcome->finish();
            });
    // `this` may be gone once the answer arrives; only the outcome is used.
    const QString failure = co_await accepted;
    if (!failure.isEmpty()) {
        throw VideoError(failure);
    }
}

// At the end, the seek to 0 is sent before unpausing.
void VideoPlayer::play() {
    restartAtEnd();
    setProperty("pause", "no");
}

void VideoPlayer::pause() {
    setProperty("pause", "yes");
}

void VideoPlayer::togglePlayPause() {
    if (atEnd_) {
        play();
    } else {
        // Away from the end, libmpv flips pause itself; the pause observation then updates
        // playing_.
        command({"cycle", "pause"});
    }
}

void VideoPlayer::restartAtEnd() {
    // Paused on the last frame, playing means playing again from the start.
    if (atEnd_) {
        seek(milliseconds(0));
    }
}

// seeksUnanswered_ counts seeks libmpv has not answered yet; seekTarget_ keeps only the latest
// target, which is what checkSeekLanded compares against.
void VideoPlayer::seek(milliseconds position) {
    ++seeksUnanswered_;
    seekTarget_ = position;
    // libmpv answers when it has taken the seek; a playback restart after that
    // answer at the position asked for is the seek's (the file's first
    // restart may still follow the answer).
    command({"seek", QByteArray::number(double(position.count()) / 1000.0, 'f', 3), "absolute"},
            [this, position](int error, const mpv_node*) {
                --seeksUnanswered_;
                // A taken seek waits for the next playback restart. A refusal during opening is
                // kept only if no other seek is still unanswered. Any other refusal completes at
                // once when nothing else is pending, so seekCompleted still follows every seek.
                if (error >= 0) {
                    seekLanding_ = true;
                } else if (opening_ && seeksUnanswered_ == 0 && !isDisposed()) {
                    // Refused because playback of the new source has not begun
                    // yet, even after its duration is known: asked again then.
                    deferredSeek_ = position;
                } else if (!isSeeking()) {
                    emit seekCompleted();
                }
            });
}

void VideoPlayer::setVolume(double percent) {
    // Sent as text with three decimals, e.g. 50 becomes "50.000"; volume_ changes only when libmpv
    // reports the new value.
    setProperty("volume", QByteArray::number(percent, 'f', 3));
}

QCoro::Task<std::optional<QByteArray>> VideoPlayer::screenshotJpeg() {
    if (isDisposed()) {
        co_return std::nullopt;
    }
    auto reply = std::make_shared<QPromise<std::optional<QImage>>>();
    QFuture<std::optional<QImage>> captured = reply->future();
    reply->start();
    // The handler captures only the promise, not the player; a failed or empty capture finishes
    // with nullopt.
    command({"screenshot-raw", "video"}, [reply](int error, const mpv_node* result) {
        reply->addResult(error >= 0 && result != nullptr ? detail::imageFromScreenshot(*result)
                                                         : std::nullopt);
        reply->finish();
    });
    // From here on only local values: the player may be gone.
    const std::optional<QImage> image = co_await captured;
    if (!image) {
        co_return std::nullopt;
    }
    // Encoding runs on a pool thread; an empty result counts as a failed capture.
    QFuture<QByteArray> encoding = QtConcurrent::run(&detail::encodeJpeg, *image, kJpegQuality);
    const QByteArray jpeg = co_await encoding;
    if (jpeg.isEmpty()) {
        co_return std::nullopt;
    }
    co_return jpeg;
}

int VideoPlayer::liveCount() {
    return livePlayers;
}

// A null handle marks the player as disposed, so a second call returns here. The relay is detached
// first, so no drain starts while the handle is being handed over.
void VideoPlayer::dispose() {
    if (handle_ == nullptr) {
        return;
    }
    --livePlayers;
    wakeupRelay_->detach();
    // The output's render context and thread go into the same remains as the handle, so one
    // background teardown shuts them all down.
    detail::MpvRemains remains;
    if (output_ != nullptr) {
        remains = output_->release();
    }
    remains.handle = handle_;
    remains.wakeupRelay = std::move(wakeupRelay_);
    handle_ = nullptr;
    detail::destroyInBackground(std::move(remains));
    // Requests still waiting end now, so nobody awaits an answer that never comes.
    auto pending = std::move(pendingReplies_);
    pendingReplies_.clear();
    for (auto& [id, handler] : pending) {
        handler(kDisposedError, nullptr);
    }
}

// A drain started after dispose does nothing, since the handle is gone.
void VideoPlayer::drainEvents() {
    if (isDisposed()) {
        return;
    }
    wakeupRelay_->rearm();
    QPointer<VideoPlayer> self(this);
    // One wakeup may stand for many events; each event's memory lasts only until the next wait.
    while (!isDisposed()) {
        // A zero timeout makes this return MPV_EVENT_NONE as soon as the queue is empty, so the
        // drain never blocks.
        const mpv_event* event = mpv_wait_event(handle_, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        handleEvent(*event);
        // Signals emitted while an event is handled can delete the player; once that happens no
        // member may be touched.
        if (!self) {
            return;
        }
    }
    // Positions change with every frame: one notification per drain is plenty.
    if (!isDisposed() && pendingPosition_) {
        // The last frame starts one frame before the end: at the end, the end is the position.
        const milliseconds position =
            atEnd_ && duration_ > milliseconds(0) ? duration_ : *pendingPosition_;
        pendingPosition_.reset();
        if (position != position_) {
            position_ = position;
            emit positionChanged(position_);
        }
    }
}

void VideoPlayer::handleEvent(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_PROPERTY_CHANGE:
            handleProperty(event.reply_userdata,
                           *static_cast<const mpv_event_property*>(event.data));
            break;
        case MPV_EVENT_GET_PROPERTY_REPLY:
            // Replies to the two seek checks go to checkSeekLanded even when the read failed;
            // refresh replies are shifted back to property ids, and failed reads are dropped so
            // the last value stays.
            if (event.reply_userdata == kSeekCheckId || event.reply_userdata == kSeekingCheckId) {
                checkSeekLanded(event.reply_userdata, event.error,
                                *static_cast<const mpv_event_property*>(event.data));
            } else if (event.error >= 0) {
                handleProperty(event.reply_userdata - kRefreshBase,
                               *static_cast<const mpv_event_property*>(event.data));
            }
            break;
        case MPV_EVENT_COMMAND_REPLY:
            handleReply(event.reply_userdata, event.error,
                        &static_cast<const mpv_event_command*>(event.data)->result);
            break;
        case MPV_EVENT_START_FILE: {
            // The loadfile answer may not have arrived yet; currentEntry_ is then -1, so no entry
            // matches and the answer's handler starts the source.
            lastStartedEntry_ =
                static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
            if (lastStartedEntry_ == currentEntry_) {
                sourceStarted();
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            if (sourceActive_) {
                // Values equal to the previous source's are not reported again, so the size and
                // duration are read again explicitly.
                refreshProperties({kDuration, kWidth, kHeight, kDisplayWidth, kDisplayHeight});
                emit fileLoaded();
            }
            break;
        case MPV_EVENT_VIDEO_RECONFIG:
            if (sourceActive_) {
                refreshProperties({kWidth, kHeight, kDisplayWidth, kDisplayHeight});
            }
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            // A deferred seek is sent first, and its own reply and restart decide when it lands.
            // Otherwise, once every seek has been answered, a restart after a taken seek triggers
            // the position read and then the seeking read.
            if (deferredSeek_ && seeksUnanswered_ == 0) {
                const milliseconds position = *deferredSeek_;
                deferredSeek_.reset();
                seek(position);
            } else if (seekLanding_ && seeksUnanswered_ == 0) {
                seekPositionReached_ = false;
                mpv_get_property_async(handle_, kSeekCheckId, "time-pos", MPV_FORMAT_DOUBLE);
                mpv_get_property_async(handle_, kSeekingCheckId, "seeking", MPV_FORMAT_FLAG);
            }
            // The source's first restart ends opening; buffering then depends only on
            // paused-for-cache.
            if (sourceActive_) {
                opening_ = false;
                updateBuffering();
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            // Only the end of the current entry counts; a replaced entry's end is ignored. A
            // deferred seek that can now never run is dropped, and seekCompleted follows if
            // nothing else is pending.
            if (sourceActive_ && end->playlist_entry_id == currentEntry_) {
                opening_ = false;
                updateBuffering();
                if (deferredSeek_) {
                    deferredSeek_.reset();
                    if (!isSeeking()) {
                        emit seekCompleted();
                    }
                }
                if (end->reason == MPV_END_FILE_REASON_ERROR) {
                    emit errorOccurred(errorText(end->error));
                } else if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
                    // A playlist names other sources than the one asked for: none of them plays.
                    sourceActive_ = false;
                    command({"stop"});
                    emit errorOccurred(QStringLiteral("The source is a playlist, not a video"));
                }
            }
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            // After dispose the drain loop stops, because the handle is null.
            dispose();
            break;
        default:
            break;
    }
}

void VideoPlayer::handleProperty(uint64_t id, const mpv_event_property& property) {
    const ObservedProperty* known = observed(id);
    // "Unavailable" (between sources, after the end) keeps the last value.
    if (known == nullptr || property.format != known->format || property.data == nullptr) {
        return;
    }
    if (known->perSource && !sourceActive_) {
        return;
    }
    // Each reader is called only after the format check above has matched its type.
    const auto flag = [&] { return *static_cast<const int*>(property.data) != 0; };
    const auto real = [&] { return *static_cast<const double*>(property.data); };
    const auto integer = [&] { return int(*static_cast<const int64_t*>(property.data)); };
    switch (known->id) {
        case kPause:
            paused_ = flag();
            updatePlaying();
            break;
        case kIdleActive:
            idle_ = flag();
            updatePlaying();
            break;
        case kTimePos:
            // Only stored; drainEvents emits one position per drain.
            pendingPosition_ = fromSeconds(real());
            break;
        case kDuration:
            if (const milliseconds duration = fromSeconds(real()); duration != duration_) {
                duration_ = duration;
                emit durationChanged(duration_);
            }
            break;
        case kPausedForCache:
            pausedForCache_ = flag();
            updateBuffering();
            break;
        case kEofReached:
            atEnd_ = flag();
            // Forces a position emission in this drain, so reaching the end moves the position to
            // the duration even without a new time-pos.
            pendingPosition_ = pendingPosition_.value_or(position_);
            break;
        case kVolume:
            if (const double volume = real(); volume != volume_) {
                volume_ = volume;
                emit volumeChanged(volume_);
            }
            break;
        case kWidth:
            updateWidth(integer());
            break;
        case kHeight:
            updateHeight(integer());
            break;
        case kDisplayWidth:
        // The display size is put together from two separate events and reaches the output only
        // when both parts are non-zero; after a width of 1920 arrives while the height is still 0,
        // nothing is sent.
        case kDisplayHeight: {
            const int value = integer();
            if (known->id == kDisplayWidth) {
                displaySize_.setWidth(value);
            } else {
                displaySize_.setHeight(value);
            }
            if (output_ != nullptr && !displaySize_.isEmpty()) {
                output_->setVideoSize(displaySize_);
            }
            break;
        }
    }
}

void VideoPlayer::checkSeekLanded(uint64_t check, int error, const mpv_event_property& property) {
    // Replies are ignored when no taken seek is waiting or when a newer seek is still unanswered.
    if (!seekLanding_ || seeksUnanswered_ > 0) {
        return;
    }
    if (check == kSeekCheckId) {
        // Within 100 ms counts as reached: for a 5000 ms target, a read of 5.06 s gives 5060 ms,
        // 60 ms off, so it lands.
        seekPositionReached_ =
            error >= 0 && property.format == MPV_FORMAT_DOUBLE && property.data != nullptr &&
            std::chrono::abs(fromSeconds(*static_cast<const double*>(property.data)) -
                             seekTarget_) <= kSeekTolerance;
        return;
    }
    // A failed or unreadable seeking read counts as still seeking, so seekLanding_ stays set until
    // a later restart checks again.
    const bool stillSeeking = error < 0 || property.format != MPV_FORMAT_FLAG ||
                              property.data == nullptr || *static_cast<const int*>(property.data);
    if (seekPositionReached_ && !stillSeeking) {
        seekLanding_ = false;
        emit seekCompleted();
    }
}

void VideoPlayer::handleReply(uint64_t id, int error, const mpv_node* result) {
    // Unknown ids, including 0 for commands nobody waits on, are dropped. The handler is moved out
    // and erased before it runs, so it may issue commands or dispose the player.
    auto found = pendingReplies_.find(id);
    if (found == pendingReplies_.end()) {
        return;
    }
    ReplyHandler handler = std::move(found->second);
    pendingReplies_.erase(found);
    handler(error, result);
}

void VideoPlayer::command(const std::vector<QByteArray>& args, ReplyHandler onReply) {
    if (isDisposed()) {
        if (onReply) {
            onReply(kDisposedError, nullptr);
        }
        return;
    }
    // The pointers refer into args, which outlives the call; libmpv expects a null-terminated
    // array.
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const QByteArray& arg : args) {
        argv.push_back(arg.constData());
    }
    argv.push_back(nullptr);
    const uint64_t id = onReply ? nextRequestId_++ : 0;
    const int status = mpv_command_async(handle_, id, argv.data());
    if (!onReply) {
        return;
    }
    // When submission fails, the handler runs at once with libmpv's status and nothing is stored,
    // so no reply is waited for.
    if (status < 0) {
        onReply(status, nullptr);
        return;
    }
    pendingReplies_.emplace(id, std::move(onReply));
}

// Sent as a string for libmpv to parse; reply id 0, so any failure goes unanswered.
void VideoPlayer::setProperty(const char* name, const QByteArray& value) {
    if (isDisposed()) {
        return;
    }
    const char* text = value.constData();
    mpv_set_property_async(handle_, 0, name, MPV_FORMAT_STRING, &text);
}

// Reply ids are kRefreshBase plus the property id, e.g. duration (4) is read under 1004; ids
// missing from kObserved are skipped.
void VideoPlayer::refreshProperties(std::initializer_list<uint64_t> ids) {
    for (uint64_t id : ids) {
        if (const ObservedProperty* property = observed(id)) {
            mpv_get_property_async(handle_, kRefreshBase + id, property->name, property->format);
        }
    }
}

// Raising the generation stops older loadfile answers from touching state. Everything per-source
// is cleared before the signals, because each emit may destroy the player.
void VideoPlayer::beginSource() {
    ++openGeneration_;
    currentEntry_ = -1;
    sourceActive_ = false;
    opening_ = true;
    pausedForCache_ = false;
    atEnd_ = false;
    seekLanding_ = false;
    deferredSeek_.reset();
    pendingPosition_.reset();
    displaySize_ = QSize();
    QPointer<VideoPlayer> self(this);
    // Every source is announced as unknown first, even when the next one has the same size.
    width_ = 0;
    height_ = 0;
    emit widthChanged(0);
    if (self) {
        emit heightChanged(0);
    }
    if (self && position_ != milliseconds(0)) {
        position_ = milliseconds(0);
        emit positionChanged(position_);
    }
    if (self && duration_ != milliseconds(0)) {
        duration_ = milliseconds(0);
        emit durationChanged(duration_);
    }
    if (self) {
        updateBuffering();
    }
}

// Per-source values are accepted from here on.
void VideoPlayer::sourceStarted() {
    sourceActive_ = true;
    // Values equal to the previous source's are not announced again by libmpv: ask for them.
    refreshProperties({kDuration, kWidth, kHeight, kDisplayWidth, kDisplayHeight, kPausedForCache});
}

void VideoPlayer::updatePlaying() {
    // Playing means neither paused nor idle; a player that has not loaded anything is idle.
    const bool playing = !paused_ && !idle_;
    if (playing != playing_) {
        playing_ = playing;
        emit playingChanged(playing_);
    }
}

void VideoPlayer::updateBuffering() {
    // Buffering covers both a source that has not yet started playing and a cache stall.
    const bool buffering = opening_ || pausedForCache_;
    if (buffering != buffering_) {
        buffering_ = buffering;
        emit bufferingChanged(buffering_);
    }
}

void VideoPlayer::updateWidth(int width) {
    if (width != width_) {
        width_ = width;
        emit widthChanged(width_);
    }
}

void VideoPlayer::updateHeight(int height) {
    if (height != height_) {
        height_ = height;
        emit heightChanged(height_);
    }
}

bool VideoPlayer::protocolAllowed(const QString& source, QString* scheme) const {
    // Like libmpv, only "scheme://" names a protocol; anything else is a file path.
    static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QRegularExpressionMatch match = kScheme.match(source);
    *scheme = match.hasMatch() ? match.captured(1).toLower() : QStringLiteral("file");
    return allowedProtocols_.isEmpty() || allowedProtocols_.contains(*scheme, Qt::CaseInsensitive);
}

}  // namespace quovex::platform
