#include "app/startup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>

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

constexpr int BANNER_INNER = 60;
const QString ENVIRONMENT = QStringLiteral("production");

// Failures at start-up are logged with where they were caught and start-up
// goes on. Describing the stack reads debug information: that is left to a
// worker, so the window's first frame does not wait for it.
void logFailure(const QString& line) {
    platform::debugLogWithStackTrace(line);
}

// The first frame shows no video: the engine starts on a worker, and its
// failure is logged when it is known.
void initializeVideoEngine() {
    QThreadPool::globalInstance()->start([] {
        try {
            platform::VideoEngine::ensureInitialized();
        } catch (const std::exception& error) {
            logFailure(QStringLiteral("Video engine initialization failed: ") +
                       QString::fromUtf8(error.what()));
        }
    });
}

bool initializeFirebase(const QString& configPath) {
    platform::debugLog(
        QStringLiteral("[Firebase] Platform: desktop, Environment: %1, Firebase enabled: true")
            .arg(ENVIRONMENT));
    try {
        platform::identity::FirebaseApp::initializeApp(configPath);
        platform::debugLog(
            QStringLiteral("[Firebase] macOS initialization complete (native config)"));
        return true;
    } catch (const std::exception& error) {
        logFailure(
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

QCoro::Task<void> flushAll(BrowserNotifier& browser, SettingsNotifier& settings, bool& finished) {
    co_await browser.flush();
    co_await settings.flush();
    finished = true;
}

}  // namespace

QStringList startBanner(const QString& environment, const QString& controlPlaneUrl) {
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
    initializeVideoEngine();
    const bool firebaseEnabled = initializeFirebase(options.firebaseConfigPath);
    RunningApplication running;
    running.window = prepareWindow();

    std::vector<platform::state::Override> overrides = std::move(options.testOverrides);
    overrides.push_back(firebaseEnabledProvider.overrideWithValue(firebaseEnabled));
    running.container = std::make_unique<platform::state::ProviderContainer>(std::move(overrides));
    setSingleChild(running.window.get(), new QuovexAssetBrowserApp(*running.container));
    return running;
}

void finishPendingWrites(platform::state::ProviderContainer& container) {
    bool finished = false;
    // Not a nested QEventLoop: a quit still posted would end it early.
    const QCoro::Task<void> flushing =
        flushAll(container.read(browserProvider.notifier()),
                 container.read(settingsProvider.notifier()), finished);
    while (!finished) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

}  // namespace quovex::app
