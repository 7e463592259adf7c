/*
 * Runs a scripted tour of the window and saves one PNG per step. begin builds the tour and queues
 * run, so callers can connect stepWritten and finished before anything happens. run checks the
 * requested step names, then for each selected step it awaits the step with a TourContext and
 * grabs the window into a numbered file. It then clears popups and overlays and pauses before the
 * next step. TourContext gives steps a polling wait and a pause, both timed by the container's
 * clock. The tour is a child of the window, so each await is followed by a check that the tour
 * still exists.
 */
#include "app/demo/demo_tour.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <cstdio>
#include <exception>

#include "app/views/common/window_overlay.h"
#include "platform/async/clock.h"
#include "platform/state/clock_provider.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace {

// Flushes each line so progress appears while the tour runs.
void printLine(std::FILE* stream, const QString& line) {
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stream);
}

}  // namespace

TourContext::TourContext(QWidget* window, platform::state::ProviderContainer& container)
    : window_(window),
      container_(container),
      clock_(*container.read(platform::state::clockProvider)) {}

// Polls ready every 50 ms until it holds (true), the deadline passes (false) or the window is
// destroyed (false). ready is tested before the deadline, so even a zero limit checks it once.
QCoro::Task<bool> TourContext::waitUntil(std::function<bool()> ready,
                                         std::chrono::milliseconds limit) {
    const qint64 deadline = clock_.monotonicMs() + limit.count();
    while (window_) {
        if (ready()) {
            co_return true;
        }
        if (clock_.monotonicMs() >= deadline) {
            co_return false;
        }
        co_await clock_.sleep(std::chrono::milliseconds(50));
    }
    co_return false;
}

QCoro::Task<void> TourContext::pause(std::chrono::milliseconds duration) {
    co_await clock_.sleep(duration);
}

DemoTour::DemoTour(QWidget* window, platform::state::ProviderContainer& container,
                   QString directory, QStringList only, std::vector<TourStep> steps)
    : QObject(window),
      context_(window, container),
      directory_(std::move(directory)),
      only_(std::move(only)),
      steps_(std::move(steps)) {}

DemoTour* DemoTour::begin(QWidget* window, platform::state::ProviderContainer& container,
                          const QString& directory, const QStringList& only,
                          std::vector<TourStep> steps) {
    auto* tour = new DemoTour(window, container, directory, only, std::move(steps));
    // Queued, so run starts from the event loop only after begin has returned and start has
    // connected its handlers.
    QMetaObject::invokeMethod(
        tour, [tour] { tour->run(); }, Qt::QueuedConnection);
    return tour;
}

void DemoTour::start(QWidget* window, platform::state::ProviderContainer& container,
                     const QString& directory, const QStringList& only) {
    DemoTour* tour = begin(window, container, directory, only);
    connect(tour, &DemoTour::stepWritten, tour,
            [](const QString& path) { printLine(stdout, QStringLiteral("Tour: ") + path); });
    connect(tour, &DemoTour::finished, tour, [](bool ok, const QString& text) {
        if (ok) {
            printLine(stdout, text);
        } else {
            printLine(stderr, QStringLiteral("quovex_browser: ") + text);
        }
        QCoreApplication::exit(ok ? 0 : 1);
    });
}

QCoro::Task<void> DemoTour::run() {
    QPointer<DemoTour> self(this);
    QDir().mkpath(directory_);
    // The copy lives in the coroutine frame, so the loop never reads members of a tour that may be
    // deleted while a step is awaited.
    const std::vector<TourStep> steps = steps_;
    // Unknown names fail the tour before any step runs or any picture is written.
    for (const QString& name : only_) {
        if (std::none_of(steps.begin(), steps.end(),
                         [&](const TourStep& s) { return s.name == name; })) {
            emit finished(false, QStringLiteral("the tour has no step \"%1\"").arg(name));
            co_return;
        }
    }
    // number counts every step, skipped ones included, so each file keeps its position in the full
    // tour. Running only a third step named "grid" writes "03-grid.png".
    int number = 0;
    int written = 0;
    for (const TourStep& step : steps) {
        ++number;
        if (!only_.isEmpty() && !only_.contains(step.name)) {
            continue;
        }
        std::optional<QString> failure;
        try {
            failure = co_await step.run(context_);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // If the tour was deleted with its window during the step, it returns without emitting
        // anything.
        if (!self) {
            co_return;
        }
        if (failure) {
            emit finished(false, QStringLiteral("tour step \"%1\": %2").arg(step.name, *failure));
            co_return;
        }
        QWidget* window = context_.window();
        if (!window) {
            emit finished(false, QStringLiteral("the window closed during the tour"));
            co_return;
        }
        const QString path = QDir(directory_)
                                 .absoluteFilePath(QStringLiteral("%1-%2.png")
                                                       .arg(number, 2, 10, QLatin1Char('0'))
                                                       .arg(step.name));
        const QImage picture = window->grab().toImage();
        QImageWriter writer(path, "png");
        if (picture.isNull() || !writer.write(picture)) {
            emit finished(
                false, QStringLiteral("cannot write %1: %2")
                           .arg(path, picture.isNull() ? QStringLiteral("the window drew nothing")
                                                       : writer.errorString()));
            co_return;
        }
        ++written;
        emit stepWritten(path);
        // Each step starts from the window alone: what one opened (a dialog, a
        // layer, a menu) would otherwise cover the next one's picture.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        while (WindowOverlay* layer = WindowOverlay::topOver(window)) {
            layer->dismiss();
        }
        co_await context_.pause(std::chrono::milliseconds(300));
        if (!self) {
            co_return;
        }
    }
    // written counts saved pictures only, so with a filter it equals the number of selected steps.
    emit finished(true, QStringLiteral("Tour: %1 pictures in %2")
                            .arg(written)
                            .arg(QFileInfo(directory_).absoluteFilePath()));
}

}  // namespace quovex::app
