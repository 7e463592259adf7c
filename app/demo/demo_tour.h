#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace quovex::platform {
class Clock;
}
namespace quovex::platform::state {
class ProviderContainer;
}

namespace quovex::app {

// What a step of the tour works with: the real window and its state.
class TourContext {
  public:
    TourContext(QWidget* window, platform::state::ProviderContainer& container);

    QWidget* window() const { return window_; }
    platform::state::ProviderContainer& container() const { return container_; }
    platform::Clock& clock() const { return clock_; }

    // Waits until `ready` holds, checking every 50 ms, at most `limit`: false
    // when it never did (or the window went away).
    QCoro::Task<bool> waitUntil(std::function<bool()> ready, std::chrono::milliseconds limit);
    // Lets animations, repaints and queued work finish before the picture.
    QCoro::Task<void> pause(std::chrono::milliseconds duration);

  private:
    QPointer<QWidget> window_;
    platform::state::ProviderContainer& container_;
    platform::Clock& clock_;
};

// One step: a short scripted action through the real widgets. The tour takes
// the window's picture when `run` returns none; a text is why it could not.
struct TourStep {
    // Lower case, the file's name: "grid", "detail-panel".
    QString name;
    std::function<QCoro::Task<std::optional<QString>>(TourContext&)> run;
};

// Every step, in order. Each view adds its own here.
std::vector<TourStep> tourSteps();

// The tour without a display: runs the steps (all, or those named in `only`,
// in tour order), writes `NN-name.png` into `directory` after each, prints each
// path as it is written, and ends the application with 0, or 1 at the first
// step that fails (its reason on standard error).
class DemoTour : public QObject {
    Q_OBJECT
  public:
    static void start(QWidget* window, platform::state::ProviderContainer& container,
                      const QString& directory, const QStringList& only);
    // The same tour (over `steps`), told only through the signals: nothing
    // printed, the application left running. The tour belongs to the window.
    static DemoTour* begin(QWidget* window, platform::state::ProviderContainer& container,
                           const QString& directory, const QStringList& only,
                           std::vector<TourStep> steps = tourSteps());

  signals:
    void stepWritten(const QString& path);
    void finished(bool ok, const QString& text);

  private:
    DemoTour(QWidget* window, platform::state::ProviderContainer& container, QString directory,
             QStringList only, std::vector<TourStep> steps);
    QCoro::Task<void> run();

    TourContext context_;
    QString directory_;
    QStringList only_;
    std::vector<TourStep> steps_;
};

}  // namespace quovex::app
