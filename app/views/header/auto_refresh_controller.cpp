/*
 * Turns the auto-refresh setting and the selected project and space into reload requests from two
 * sources: a periodic timer from the container's clock and a server event stream filtered to the
 * selection. build registers listeners on the settings, the project and the space path; their
 * changes start, stop or re-point the timer and the stream. Every request goes through
 * triggerRefresh, which bumps the refresh-trigger counter at most once per 500 ms. A failed stream
 * is dropped and retried after 5 s while auto-refresh stays on, and the destructor stops both
 * sources before the members go.
 */
#include "app/views/header/auto_refresh_controller.h"

#include <QTimer>

#include <chrono>

#include "app/providers/client_provider.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "app/views/common/single_child.h"
#include "platform/log/debug_log.h"
#include "platform/state/clock_provider.h"
#include "platform/state/identity.h"
#include "quovex/quovex_client.h"
#include "sdk/src/event_stream.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;
using platform::state::ProviderContainer;
using platform::state::WidgetRef;

// Requests closer together than this count once: calls at 1000 ms and 1300 ms bump once, a call at
// 1600 ms bumps again since 1600 − 1000 = 600.
constexpr qint64 kThrottleMs = 500;
// Wait before a failed event stream is opened again.
constexpr auto kReconnectDelay = 5s;

}  // namespace

AutoRefreshController::AutoRefreshController(ProviderContainer& container, QWidget* child,
                                             QWidget* parent)
    : QWidget(parent),
      container_(container),
      consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
    setSingleChild(this, child);
}

AutoRefreshController::~AutoRefreshController() {
    stopEventStream();
    stopTimer();
}

QString AutoRefreshController::buildQrefFilter(const QString& project, const QStringList& path) {
    QString filter = QStringLiteral("qref://") + project;
    if (!path.isEmpty()) {
        filter += QLatin1Char('/') + path.join(QLatin1Char('/'));
    }
    return filter + QStringLiteral("/**");
}

// Timers come from the container's clock, so the periodic and reconnect timers follow whatever
// clock the container provides.
platform::Clock& AutoRefreshController::clock() {
    return *container_.read(platform::state::clockProvider);
}

void AutoRefreshController::build(WidgetRef& ref) {
    const AppSettings settings = ref.watch(settingsProvider);

    // Transitions: off to on starts the timer and the stream; on to off stops both; on to on with
    // a new interval restarts only the timer, leaving the stream as it is.
    ref.listen(settingsProvider, [this](const std::optional<AppSettings>& previous,
                                        const AppSettings& next) {
        const bool wasOn = previous && previous->autoRefreshEnabled();
        const int previousInterval = previous ? previous->autoRefreshIntervalSeconds() : 300;
        if (next.autoRefreshEnabled() && !wasOn) {
            startTimer(next.autoRefreshIntervalSeconds());
            refreshRealtimeSubscription(next);
        } else if (!next.autoRefreshEnabled() && wasOn) {
            stopTimer();
            stopEventStream();
        } else if (next.autoRefreshEnabled() &&
                   next.autoRefreshIntervalSeconds() != previousInterval) {
            startTimer(next.autoRefreshIntervalSeconds());
        }
    });

    using ProjectValue = platform::state::AsyncValue<std::optional<sdk::Project>>;
    // A new project resubscribes, an error stops the stream, and a loading value changes nothing,
    // so the old stream keeps running until the new project arrives.
    ref.listen(selectedProjectProvider,
               [this](const std::optional<ProjectValue>&, const ProjectValue& next) {
                   if (next.hasValue()) {
                       refreshRealtimeSubscription();
                   } else if (next.hasError()) {
                       stopEventStream();
                   }
               });

    ref.listen(selectedSpacePathProvider,
               [this](const std::optional<QStringList>& previous, const QStringList& next) {
                   // Only a path that is not identical to the previous one resubscribes, so a
                   // rebuilt but equal list leaves the stream alone.
                   if (!previous || !platform::state::identical(next, *previous)) {
                       refreshRealtimeSubscription();
                   }
               });

    // The isActive check keeps a rebuild with the timer already running from scheduling another
    // start.
    if (settings.autoRefreshEnabled() && !refreshTimer_.isActive()) {
        // After the current frame, and only if the view and the setting are still there.
        QTimer::singleShot(0, this, [this] {
            // Re-read at fire time, since the setting may have changed between scheduling and
            // running.
            const AppSettings current = container_.read(settingsProvider);
            if (current.autoRefreshEnabled()) {
                startTimer(current.autoRefreshIntervalSeconds());
                refreshRealtimeSubscription(current);
            }
        });
    }
}

QCoro::Task<void> AutoRefreshController::refreshRealtimeSubscription(
    std::optional<AppSettings> settings) {
    QPointer<AutoRefreshController> self(this);
    ProviderContainer& container = container_;
    // Callers that already hold the new settings pass them in; otherwise the current ones are
    // read.
    const AppSettings current = settings ? *settings : container.read(settingsProvider);
    if (!current.autoRefreshEnabled()) {
        stopEventStream();
        co_return;
    }
    std::optional<sdk::Project> project;
    try {
        // A project that fails to load is treated like no project, which stops the stream.
        project = co_await container.read(selectedProjectProvider.future());
    } catch (...) {
        project.reset();
    }
    // The controller may have been destroyed during the await; nothing of it is touched then.
    if (!self) {
        co_return;
    }
    if (!project) {
        stopEventStream();
        co_return;
    }
    const QStringList path = container.read(selectedSpacePathProvider);
    co_await startEventStream(buildQrefFilter(project->name(), path));
}

QCoro::Task<void> AutoRefreshController::startEventStream(QString filter) {
    QPointer<AutoRefreshController> self(this);
    std::shared_ptr<sdk::QuovexClient> client;
    try {
        // A client that fails to load is treated like no client.
        client = co_await container_.read(quovexClientProvider.future());
    } catch (...) {
        client.reset();
    }
    if (!self) {
        co_return;
    }
    if (!client) {
        // Nobody may browse: no stream through a client that is gone.
        stopEventStream();
        co_return;
    }
    // A sign-in, a sign-out or another tenant gives another client; the
    // stream of the old one would hear the old tenant's events.
    if (currentFilter_ == filter && eventSubscription_ && streamClient_ == client) {
        co_return;
    }
    // Cancelling is synchronous: the old call ends at the server before the new one starts.
    if (eventSubscription_) {
        eventSubscription_->cancel();
        eventSubscription_.reset();
    }
    currentFilter_ = filter;
    streamClient_ = client;
    // The stream is owned here while the signal connections use this controller as their context.
    eventSubscription_ = client->eventStream(filter);
    sdk::EventStream* stream = eventSubscription_.get();
    // Each server event asks for a reload, subject to the 500 ms throttle.
    connect(stream, &sdk::EventStream::eventReceived, this, [this] { triggerRefresh(); });
    connect(stream, &sdk::EventStream::failed, this, [this](const sdk::GrpcError& error) {
        onStreamFailed(QString::fromUtf8(error.what()));
    });
}

void AutoRefreshController::onStreamFailed(const QString& errorText) {
    platform::debugLog(QStringLiteral("Event stream error: ") + errorText);
    // The failing stream is still on the stack of its own signal.
    if (eventSubscription_) {
        eventSubscription_.release()->deleteLater();
    }
    // With the subscription already released, this only cancels a pending retry and clears the
    // client and filter; the retry is scheduled after it so it is not cancelled at once.
    stopEventStream();
    // The retry re-reads the settings when it fires and does nothing if auto-refresh was turned
    // off meanwhile.
    reconnectTimer_ = clock().singleShot(kReconnectDelay, [this] {
        const AppSettings current = container_.read(settingsProvider);
        if (current.autoRefreshEnabled()) {
            refreshRealtimeSubscription(current);
        }
    });
}

// Also cancels a pending reconnect, and clears the filter so the next startEventStream does not
// take the unchanged-filter shortcut.
void AutoRefreshController::stopEventStream() {
    reconnectTimer_.cancel();
    if (eventSubscription_) {
        eventSubscription_->cancel();
        eventSubscription_.reset();
    }
    streamClient_.reset();
    currentFilter_.reset();
}

// Any running timer is stopped first so only one periodic timer exists; zero or negative seconds
// leave it off.
void AutoRefreshController::startTimer(int seconds) {
    stopTimer();
    if (seconds > 0) {
        refreshTimer_ =
            clock().periodic(std::chrono::seconds(seconds), [this] { triggerRefresh(); });
    }
}

void AutoRefreshController::stopTimer() {
    refreshTimer_.cancel();
}

void AutoRefreshController::triggerRefresh() {
    const qint64 now = clock().monotonicMs();
    // The first call always passes because no time is held yet.
    if (lastRefreshAtMs_ && now - *lastRefreshAtMs_ < kThrottleMs) {
        return;
    }
    lastRefreshAtMs_ = now;
    // The counter goes up by one; the reload itself happens wherever that counter is watched.
    container_.read(quovexRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
}

}  // namespace quovex::app
