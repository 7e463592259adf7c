#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/state/state.h"

namespace quovex::app {

// The start banner: five lines of 62 characters; a value longer than its
// field is written whole and pushes the closing border out.
QStringList startBanner(const QString& environment, const QString& controlPlaneUrl);

// What start-up leaves running: the state container's root and the window
// holding the application root. The container outlives the window.
struct RunningApplication {
    std::unique_ptr<platform::state::ProviderContainer> container;
    std::unique_ptr<QWidget> window;
};

struct StartupOptions {
    // Where the native Firebase configuration is read from.
    QString firebaseConfigPath;
    // Further overrides for tests (a fake clock, stores in a temporary place).
    std::vector<platform::state::Override> testOverrides;
};

StartupOptions defaultStartupOptions();

// Start-up after the toolkit exists, in order: the banner, the video engine,
// Firebase, the window (shown and focused), then the application root in the
// state container with Firebase's outcome as its one override.
RunningApplication startApplication(StartupOptions options = defaultStartupOptions());

// After the event loop ended (the window closed, or a termination signal):
// runs events until every write of the playlists and the settings started so
// far has finished, so that no edit the user made is lost on the way out. A
// read that no write waits for (the playlists file, the settings) is waited
// for up to `readLimit`. Past a second, one line names what is waited for.
void finishPendingWrites(platform::state::ProviderContainer& container,
                         std::chrono::milliseconds readLimit = std::chrono::seconds(3));

}  // namespace quovex::app
