// Warm start: from the start of the process to the first painted frame of the
// application's window, against an empty QWidget window shown the same way,
// measured in the same run. Each round starts this program again as a child
// in one of two modes; the first round of each mode only warms the caches.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

#include "app/startup.h"

namespace {

constexpr int ROUNDS = 9;

// Reports the first paint of `window` (or of anything inside it) once that
// paint is done, then ends the process.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QWidget* window) : window_(window) { qApp->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            done_ = true;
            QTimer::singleShot(0, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

  private:
    QWidget* window_;
    bool done_ = false;
};

int runChild(int argc, char** argv, bool application) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (application) {
        quovex::app::RunningApplication running = quovex::app::startApplication();
        FirstPaint paint(running.window.get());
        return QApplication::exec();
    }
    QWidget window;
    window.resize(1400, 900);
    window.setMinimumSize(800, 600);
    window.setWindowTitle(QStringLiteral("Quovex Browser"));
    window.show();
    window.activateWindow();
    FirstPaint paint(&window);
    return QApplication::exec();
}

// Milliseconds from starting the child to its report of the first paint.
double timeChild(const QString& mode, const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("child"), mode});
    while (child.waitForReadyRead(30000)) {
        if (child.readAll().contains("painted")) {
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            child.waitForFinished(30000);
            return ms;
        }
    }
    std::fprintf(stderr, "the %s child never painted\n", qPrintable(mode));
    std::exit(1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "child") {
        return runChild(argc, argv, std::string(argv[2]) == "app");
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // A first run: no settings, playlists or sign-in of the machine's user.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));

    std::vector<double> empty;
    std::vector<double> application;
    for (int round = 0; round <= ROUNDS; ++round) {
        const double e = timeChild(QStringLiteral("empty"), environment);
        const double a = timeChild(QStringLiteral("app"), environment);
        if (round > 0) {
            empty.push_back(e);
            application.push_back(a);
        }
    }
    const double e = median(empty);
    const double a = median(application);
    std::printf("warm start to first painted frame, median of %d rounds\n", ROUNDS);
    std::printf("  empty QWidget window: %8.1f ms\n", e);
    std::printf("  Quovex Browser:       %8.1f ms\n", a);
    std::printf("  ratio:                %8.2f (goal <= 1.2)\n", a / e);
    return 0;
}
