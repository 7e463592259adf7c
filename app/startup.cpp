/*
 * Starts the application: logs a banner, initialises Firebase, shows the main window, then builds
 * the provider container with Firebase's result as an override and places the app view in the
 * window. Work the first frame does not need, starting the video engine and describing where
 * start-up failures were caught, waits for AfterFirstFrame and then runs on the global thread
 * pool. finishPendingWrites runs at exit, pumping events until the browser and settings notifiers
 * have flushed. It gives up early only on reads, never on writes.
 */
#include "app/startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/config/control_plane_config.h"
#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/settings_provider.h"
#include "app/quovex_asset_browser_app.h"
#include "app/views/common/single_child.h"
#include "platform/desktop/window_control.h"
#include "platform/identity/firebase_options.h"
#include "platform/log/debug_log.h"
#include "platform/log/stack_trace.h"
#include "platform/video/video_engine.h"

namespace quovex::app {

namespace {

// Inner width of the banner. Each fixed text plus its padding fills it: 16 + 44, 15 + 45 and 17 +
// 43 all make 60. leftJustified does not truncate, so a longer value widens its line.
constexpr int BANNER_INNER = 60;
const QString ENVIRONMENT = QStringLiteral("production");

// Failures at start-up are logged with where they were caught, and start-up
// goes on. Describing where reads debug information: that waits until the
// window has painted its first frame, and runs on a worker.
class CaughtFailures {
  public:
    // The snapshot is taken now, where the failure was caught; describing it waits for
    // logOnWorker.
    void add(const QString& line) { caught_.push_back({line, platform::StackSnapshot::take()}); }
    void logOnWorker() {
        // The list is moved into the task, so these failures are logged from the worker and this
        // object keeps no copy.
        QThreadPool::globalInstance()->start([caught = std::move(caught_)] {
            for (const auto& [line, where] : caught) {
                platform::debugLog(line + QLatin1Char('\n') + where.describe());
            }
        });
    }

  private:
    std::vector<std::pair<QString, platform::StackSnapshot>> caught_;
};

// The first frame shows no video: the engine starts on a worker, and its
// failure is logged when it is known.
void initializeVideoEngine() {
    QThreadPool::globalInstance()->start([] {
        // A failure is only logged; start-up goes on without the engine.
        try {
            platform::VideoEngine::ensureInitialized();
        } catch (const std::exception& error) {
            platform::debugLogWithStackTrace(
                QStringLiteral("Video engine initialization failed: ") +
                QString::fromUtf8(error.what()));
        }
    });
}

// Runs `work` once, right after the first paint of `window` or of anything
// in it.
class AfterFirstFrame : public QObject {
  public:
    AfterFirstFrame(QWidget* window, std::function<void()> work)
        : QObject(window), window_(window), work_(std::move(work)) {
        // Installed application-wide, because paint events go to each child widget, not only to
        // the window. The window is the parent, so this object goes with it if the window closes
        // before any paint.
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Any widget whose top-level window is the watched one counts. The filter always returns
        // false, so no paint is blocked.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            // Removed at once, so further paints before the queued call cannot queue the work
            // twice.
            qApp->removeEventFilter(this);
            // Queued: the paint finishes first.
            QTimer::singleShot(0, this, [this] {
                work_();
                deleteLater();
            });
        }
        return false;
    }

  private:
    QWidget* window_;
    std::function<void()> work_;
};

// A failure is recorded for later logging and reported as false; it does not stop start-up.
bool initializeFirebase(const QString& configPath, CaughtFailures& failures) {
    platform::debugLog(
        QStringLiteral("[Firebase] Platform: desktop, Environment: %1, Firebase enabled: true")
            .arg(ENVIRONMENT));
    try {
        platform::identity::FirebaseApp::initializeApp(configPath);
        platform::debugLog(
            QStringLiteral("[Firebase] macOS initialization complete (native config)"));
        return true;
    } catch (const std::exception& error) {
        failures.add(
            QStringLiteral("[Firebase] Desktop initialization FAILED (Firebase disabled): ") +
            QString::fromUtf8(error.what()));
        return false;
    }
}

std::unique_ptr<QWidget> prepareWindow() {
    auto window = std::make_unique<QWidget>();
    platform::applyWindowOptions(*window,
                                 {
                                     .size = QSize(1400, 900),
                                     .center = true,
                                     .minimumSize = QSize(800, 600),
                                     .backgroundColor = QColor(0, 0, 0, 0),
                                     .skipTaskbar = false,
                                     .title = QString::fromLatin1(QuovexAssetBrowserApp::TITLE),
                                     .titleBarStyle = platform::TitleBarStyle::normal,
                                 });
    platform::showAndFocus(*window);
    return window;
}

// Each flush guards against its notifier going away, so one left waiting
// at exit never touches what was freed.
QCoro::Task<void> markWhenDone(QCoro::Task<void> flush, std::shared_ptr<bool> done) {
    // A failing flush is swallowed, so its flag is set either way. The shared flag outlives
    // finishPendingWrites if the flush is still running when it returns.
    try {
        co_await flush;
    } catch (const std::exception&) {
    }
    *done = true;
}

QString joined(const QStringList& parts) {
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QStringList startBanner(const QString& environment, const QString& controlPlaneUrl) {
    // Box-drawing characters: a double-line frame around three text lines.
    const QString edge(BANNER_INNER, QChar(0x2550));
    const QChar side(0x2551);
    return {
        QChar(0x2554) + edge + QChar(0x2557),
        side + QStringLiteral("  Quovex Browser") + QString(44, QLatin1Char(' ')) + side,
        side + QStringLiteral("  Environment: ") + environment.leftJustified(45) + side,
        side + QStringLiteral("  Control Plane: ") + controlPlaneUrl.leftJustified(43) + side,
        QChar(0x255A) + edge + QChar(0x255D),
    };
}

StartupOptions defaultStartupOptions() {
    return {.firebaseConfigPath = platform::identity::FirebaseApp::defaultConfigPath(),
            .testOverrides = {}};
}

RunningApplication startApplication(StartupOptions options) {
    platform::debugLog(startBanner(ENVIRONMENT, configuredControlPlaneUrl()).join('\n'));
    CaughtFailures failures;
    // Firebase comes before the container, because its result becomes one of the container's
    // overrides.
    const bool firebaseEnabled = initializeFirebase(options.firebaseConfigPath, failures);
    RunningApplication running;
    running.window = prepareWindow();
    // What the first frame does not show waits for it.
    new AfterFirstFrame(running.window.get(), [failures = std::move(failures)]() mutable {
        initializeVideoEngine();
        failures.logOnWorker();
    });

    std::vector<platform::state::Override> overrides = std::move(options.testOverrides);
    overrides.push_back(firebaseEnabledProvider.overrideWithValue(firebaseEnabled));
    running.container = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
    setSingleChild(running.window.get(), new QuovexAssetBrowserApp(*running.container));
    return running;
}

void finishPendingWrites(platform::state::ProviderContainer& container,
                         std::chrono::milliseconds readLimit) {
    using namespace std::chrono_literals;
    BrowserNotifier& browser = container.read(browserProvider.notifier());
    SettingsNotifier& settings = container.read(settingsProvider.notifier());
    auto browserDone = std::make_shared<bool>(false);
    auto settingsDone = std::make_shared<bool>(false);
    const QCoro::Task<void> flushingBrowser = markWhenDone(browser.flush(), browserDone);
    const QCoro::Task<void> flushingSettings = markWhenDone(settings.flush(), settingsDone);
    // Sums the reads and writes still named by the notifiers whose flush has not finished.
    const auto pending = [&] {
        PendingWork work;
        for (const PendingWork& part : {*browserDone ? PendingWork() : browser.pendingWork(),
                                        *settingsDone ? PendingWork() : settings.pendingWork()}) {
            work.reads += part.reads;
            work.writes += part.writes;
        }
        return work;
    };
    // Wakes the wait below, so that what it waits for is looked at even
    // when nothing else happens.
    QTimer tick;
    // Without the tick, WaitForMoreEvents could sleep indefinitely with nothing new to check.
    tick.start(100ms);
    QElapsedTimer waited;
    waited.start();
    QString named;
    // Not a nested QEventLoop: a quit still posted would end it early.
    while (!*browserDone || !*settingsDone) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (*browserDone && *settingsDone) {
            break;
        }
        // No checks or log lines during the first second.
        if (std::chrono::milliseconds(waited.elapsed()) < 1s) {
            continue;
        }
        const PendingWork work = pending();
        // A write is never cut: what the user changed would be lost.
        if (work.writes.isEmpty() && !work.reads.isEmpty() &&
            std::chrono::milliseconds(waited.elapsed()) >= readLimit) {
            platform::debugLog(QStringLiteral("The exit no longer waits for ") +
                               joined(work.reads));
            // The flush tasks are left running; their flags live on in the shared pointers.
            return;
        }
        const QString now = joined(work.writes + work.reads);
        // Logged only when the list of waiting work changes, not on every 100 ms tick.
        if (!now.isEmpty() && now != named) {
            named = now;
            platform::debugLog(QStringLiteral("The exit waits for ") + now);
        }
    }
}

}  // namespace quovex::app
