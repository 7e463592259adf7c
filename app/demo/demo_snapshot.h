#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

#include "app/demo/window_paint_watch.h"
#include "platform/async/clock.h"

namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

// The demo without a display: chooses the first project through the header,
// waits until the grid has painted tiles, lets the tiles in view finish their
// pictures and expansions, then writes a PNG of the window. Times are read
// from the container's clock.
class DemoSnapshot : public QObject {
    Q_OBJECT
  public:
    struct Options {
        // Empty: nothing is written, `finished` says the tiles settled.
        QString path;
        // From the start until the first tiles are painted.
        std::chrono::milliseconds firstTilesLimit = std::chrono::seconds(60);
        // From the first tiles until the picture is taken even if some still load.
        std::chrono::milliseconds settleLimit = std::chrono::seconds(20);
        // How long the tiles in view must stay settled; longer than the tiles'
        // wait before they expand, so an expansion about to start is seen.
        std::chrono::milliseconds quietPeriod = std::chrono::milliseconds(750);
    };

    DemoSnapshot(QWidget* window, platform::state::ProviderContainer& container, Options options,
                 QObject* parent = nullptr);

    // For main: runs a snapshot into `path`, prints the path (or the reason
    // nothing showed) and ends the application with 0 (or 1).
    static void start(QWidget* window, platform::state::ProviderContainer& container,
                      const QString& path);

  signals:
    void projectChosen(const QString& name);
    void firstTilesPainted(int count);
    // `ok`: the PNG was written to `text`; else `text` is the reason.
    void finished(bool ok, const QString& text);

  private:
    enum class Stage { choosing, waitingForTiles, settling, done };

    void onWindowPainted();
    void onTilesPainted(int count);
    void considerSettled();
    bool settledNow();
    void onQuiet();
    void onFirstTilesLimit();
    void writeSnapshot(bool allSettled);
    void fail(const QString& reason);
    QString windowText() const;

    platform::state::ProviderContainer& container_;
    platform::Clock& clock_;
    Options options_;
    QPointer<QWidget> window_;
    WindowPaintWatch watch_;
    Stage stage_ = Stage::choosing;
    QString project_;
    platform::Timer limit_;
    platform::Timer quiet_;
};

}  // namespace quovex::app
