// The window overlay over the 1400 x 900 window (the real page, empty state):
//
// - BM_DialogToFirstPaint: from making a dialog frame with a text field and
//   opening it to its first painted frame, against showing a plain QWidget
//   child of the same size to its first paint, alternating in the same run
//   (`dialog_per_plain`, goal at most 1.5); `bare_overlay_ms` is a layer
//   with a plain child of that size, the barrier's share (it repaints the
//   whole window under it).
// - BM_OpenAndClose1000: a thousand dialogs opened (awaited), painted and
//   closed; the heap afterwards against before (`growth_KiB`, goal flat).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <malloc.h>

#include <clocale>
#include <memory>
#include <optional>

#include "app/pages/media_browser_page.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/window_overlay.h"
#include "tests/support/view_fixture.h"

using namespace quovex::app;

namespace {

double heapKilobytes() {
    return double(mallinfo2().uordblks) / 1024.0;
}

// Notes the first paint of a widget.
class PaintSeen : public QObject {
  public:
    bool seen = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            seen = true;
        }
        return false;
    }
};

// Runs events until `widget` has been painted (and the paint flushed); ms.
double untilPainted(QWidget* widget, const QElapsedTimer& since) {
    PaintSeen watch;
    widget->installEventFilter(&watch);
    while (!watch.seen) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    widget->removeEventFilter(&watch);
    return double(since.nsecsElapsed()) / 1e6;
}

DialogFrame* signInDialog() {
    auto* frame = new DialogFrame(QStringLiteral("Sign in with e-mail"));
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("E-mail"));
    frame->setBody(field);
    frame->addButton(QStringLiteral("Forgot Password?"));
    frame->addResultButton(QStringLiteral("Sign In"), true, DialogFrame::ButtonRole::primary);
    return frame;
}

struct Window {
    Window() : page(fixture.container()) {
        page.resize(1400, 900);
        page.show();
        QElapsedTimer since;
        since.start();
        untilPainted(&page, since);
    }
    void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    quovex::test::ViewFixture fixture;
    MediaBrowserPage page;
};

void BM_DialogToFirstPaint(benchmark::State& state) {
    Window window;
    double dialog = 0;
    double plain = 0;
    double bare = 0;
    QSize size;
    for (auto _ : state) {
        {
            QElapsedTimer since;
            since.start();
            DialogFrame* frame = signInDialog();
            WindowOverlay* overlay = showDialogNow(&window.page, frame, {});
            const double ms = untilPainted(frame, since);
            dialog += ms;
            state.SetIterationTime(ms / 1000.0);
            size = frame->size();
            overlay->dismiss();
            window.settle();
        }
        {
            QElapsedTimer since;
            since.start();
            auto* child = new QWidget;
            child->resize(size);
            WindowOverlay* overlay = WindowOverlay::show(&window.page, child, {});
            bare += untilPainted(child, since);
            overlay->dismiss();
            window.settle();
        }
        {
            QElapsedTimer since;
            since.start();
            auto* child = new QWidget(&window.page);
            child->setGeometry(QRect(QPoint(), size));
            child->show();
            plain += untilPainted(child, since);
            delete child;
            window.settle();
        }
    }
    const double n = double(state.iterations());
    state.counters["dialog_ms"] = dialog / n;
    state.counters["plain_ms"] = plain / n;
    state.counters["dialog_per_plain"] = dialog / plain;
    state.counters["bare_overlay_ms"] = bare / n;
}
BENCHMARK(BM_DialogToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

QCoro::Task<> openAndForget(QWidget* anchor, DialogFrame* frame, int* closed) {
    co_await showDialog(anchor, frame, {});
    ++*closed;
}

void cycle(Window& window, int times, int* closed) {
    for (int i = 0; i < times; ++i) {
        DialogFrame* frame = signInDialog();
        openAndForget(&window.page, frame, closed);
        QElapsedTimer since;
        since.start();
        untilPainted(frame, since);
        WindowOverlay::of(frame)->dismiss();
        window.settle();
    }
}

void BM_OpenAndClose1000(benchmark::State& state) {
    Window window;
    int closed = 0;
    // The first dialogs make the caches (fonts, style sheets, glyphs).
    cycle(window, 50, &closed);
    for (auto _ : state) {
        const double before = heapKilobytes();
        cycle(window, 1000, &closed);
        state.counters["growth_KiB"] = heapKilobytes() - before;
    }
    state.counters["left_over_layers"] = WindowOverlay::liveCount();
    state.counters["closed"] = closed;
}
BENCHMARK(BM_OpenAndClose1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
