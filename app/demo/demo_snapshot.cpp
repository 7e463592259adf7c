/*
 * Drives a headless demo run through four stages: choosing a project, waiting for tiles, letting
 * them settle, done. Window and tile paints reported by WindowPaintWatch move it forward. Two
 * clock timers bound it: limit_ holds the current stage's deadline, and quiet_ holds the settled
 * period that must pass before the picture is taken. Each timer callback checks stage_ or
 * re-checks the tiles first, so one that fires late has no effect. Both success and fail set
 * Stage::done and cancel both timers before emitting finished.
 */
#include "app/demo/demo_snapshot.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>

#include <cstdio>

#include "app/demo/project_picker.h"
#include "app/providers/paged_items_provider.h"
#include "app/theme/material_icons.h"
#include "app/views/grid/draggable_clip_container.h"
#include "app/views/grid/media_views.h"
#include "platform/state/clock_provider.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace {

// Spinner, video spinner and empty states count as still loading; any other state counts as
// finished.
bool stillLoading(const ClipThumbnailState& state) {
    using Kind = ClipThumbnailState::Kind;
    return state.kind == Kind::spinner || state.kind == Kind::videoSpinner ||
           state.kind == Kind::empty;
}

// For example, 1500 ms prints as "1.5 s".
QString seconds(std::chrono::milliseconds duration) {
    return QString::number(std::chrono::duration<double>(duration).count()) + QStringLiteral(" s");
}

// Flushes at once so each line appears in order, even when the output is piped.
void printLine(std::FILE* stream, const QString& line) {
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stream);
}

}  // namespace

DemoSnapshot::DemoSnapshot(QWidget* window, platform::state::ProviderContainer& container,
                           Options options, QObject* parent)
    : QObject(parent),
      container_(container),
      clock_(*container.read(platform::state::clockProvider)),
      options_(std::move(options)),
      window_(window),
      watch_(window) {
    connect(&watch_, &WindowPaintWatch::windowPainted, this, &DemoSnapshot::onWindowPainted);
    connect(&watch_, &WindowPaintWatch::tilesPainted, this, &DemoSnapshot::onTilesPainted);
    // Bounds the choosing and waiting stages together; onFirstTilesLimit does nothing once
    // settling or done is reached.
    limit_ = clock_.singleShot(options_.firstTilesLimit, [this] { onFirstTilesLimit(); });
    // The header may be ready before anything paints again.
    QMetaObject::invokeMethod(this, &DemoSnapshot::onWindowPainted, Qt::QueuedConnection);
}

void DemoSnapshot::start(QWidget* window, platform::state::ProviderContainer& container,
                         const QString& path) {
    // Parented to the window, so it is deleted along with the window.
    auto* snapshot = new DemoSnapshot(window, container, {.path = path}, window);
    connect(snapshot, &DemoSnapshot::projectChosen, snapshot, [](const QString& name) {
        printLine(stdout, QStringLiteral("Chose the project \"%1\"").arg(name));
    });
    connect(snapshot, &DemoSnapshot::firstTilesPainted, snapshot, [](int count) {
        printLine(stdout, QStringLiteral("First tiles painted (%1 in view)").arg(count));
    });
    connect(snapshot, &DemoSnapshot::finished, snapshot, [](bool ok, const QString& text) {
        if (ok) {
            printLine(stdout, QStringLiteral("Screenshot: ") + text);
        } else {
            printLine(stderr, QStringLiteral("quovex_browser: ") + text);
        }
        QCoreApplication::exit(ok ? 0 : 1);
    });
}

void DemoSnapshot::onWindowPainted() {
    switch (stage_) {
        // Each window paint retries until the picker exists and has an entry; the first entry's
        // data is the project name that gets reported.
        case Stage::choosing: {
            QComboBox* picker = findProjectPicker(window_);
            if (!picker || picker->count() == 0) {
                return;
            }
            project_ = picker->itemData(0).toString();
            // If chooseEntry refuses, the stage stays at choosing and the next paint tries again.
            if (chooseEntry(picker, 0)) {
                stage_ = Stage::waitingForTiles;
                emit projectChosen(project_);
            }
            return;
        }
        // While settling, every paint re-evaluates the tiles, which starts or cancels the quiet
        // timer.
        case Stage::settling:
            considerSettled();
            return;
        case Stage::waitingForTiles:
        case Stage::done:
            return;
    }
}

void DemoSnapshot::onTilesPainted(int count) {
    // Only the first tiles report counts; later ones arrive during settling and are ignored.
    if (stage_ != Stage::waitingForTiles) {
        return;
    }
    stage_ = Stage::settling;
    emit firstTilesPainted(count);
    // From here limit_ bounds the settle stage, and when it fires the picture is taken even if
    // tiles still load. With the default 20 s, tiles first painted at 12 s are photographed by 32
    // s at the latest.
    limit_ = clock_.singleShot(options_.settleLimit, [this] { writeSnapshot(false); });
    considerSettled();
}

bool DemoSnapshot::settledNow() {
    const PagedItemsState paged = container_.read(pagedItemsProvider);
    // Tiles are not examined while the paged list is loading or details are still pending.
    if (paged.isLoading() || paged.pendingDetails() > 0) {
        return false;
    }
    const std::vector<DraggableClipContainer*> tiles = watch_.tilesInView(container_);
    // The view is not settled if it is empty, holds a null tile, or holds a tile that is still
    // loading.
    return !tiles.empty() && std::none_of(tiles.begin(), tiles.end(), [](auto* tile) {
        return !tile || stillLoading(tile->thumbnailState());
    });
}

void DemoSnapshot::considerSettled() {
    // Any unsettled check cancels the quiet timer. A settled check starts a new one, and onQuiet
    // checks again when it fires, so the picture is taken only if the tiles are still settled
    // then.
    if (!settledNow()) {
        quiet_.cancel();
        return;
    }
    quiet_ = clock_.singleShot(options_.quietPeriod, [this] { onQuiet(); });
}

void DemoSnapshot::onQuiet() {
    if (stage_ == Stage::settling && settledNow()) {
        writeSnapshot(true);
    }
}

void DemoSnapshot::onFirstTilesLimit() {
    if (stage_ == Stage::choosing) {
        fail(QStringLiteral("no project to choose within %1; the window shows: %2")
                 .arg(seconds(options_.firstTilesLimit), windowText()));
    } else if (stage_ == Stage::waitingForTiles) {
        fail(QStringLiteral("the project \"%1\" showed no tiles within %2; the window shows: %3")
                 .arg(project_, seconds(options_.firstTilesLimit), windowText()));
    }
}

void DemoSnapshot::writeSnapshot(bool allSettled) {
    // Both the quiet timer and the settle limit lead here. The first to write sets done, so the
    // other returns; a destroyed window also stops it.
    if (stage_ != Stage::settling || !window_) {
        return;
    }
    if (!allSettled) {
        printLine(stderr, QStringLiteral("quovex_browser: some tiles were still loading after %1")
                              .arg(seconds(options_.settleLimit)));
    }
    if (options_.path.isEmpty()) {
        // The tour takes the picture itself.
        stage_ = Stage::done;
        limit_.cancel();
        quiet_.cancel();
        emit finished(true, QString());
        return;
    }
    const QImage picture = window_->grab().toImage();
    // Creates the target's directory first, so a path inside a new folder can still be written.
    QDir().mkpath(QFileInfo(options_.path).absolutePath());
    QImageWriter writer(options_.path, "png");
    // A failure goes through fail, reporting the path and either the empty grab or the writer's
    // error.
    if (picture.isNull() || !writer.write(picture)) {
        fail(QStringLiteral("cannot write the screenshot %1: %2")
                 .arg(options_.path, picture.isNull() ? QStringLiteral("the window drew nothing")
                                                      : writer.errorString()));
        return;
    }
    stage_ = Stage::done;
    limit_.cancel();
    quiet_.cancel();
    emit finished(true, QFileInfo(options_.path).absoluteFilePath());
}

void DemoSnapshot::fail(const QString& reason) {
    // Setting done first makes every pending callback return at its stage check.
    stage_ = Stage::done;
    limit_.cancel();
    quiet_.cancel();
    emit finished(false, reason);
}

// Builds the description used in failure messages, such as: header "X", no grid.
QString DemoSnapshot::windowText() const {
    QStringList parts;
    const QString header = headerBrowseText(window_);
    if (!header.isEmpty()) {
        parts.append(QStringLiteral("header \"%1\"").arg(header));
    }
    MediaGrid* grid = watch_.grid();
    if (!grid) {
        parts.append(QStringLiteral("no grid"));
        return parts.join(QStringLiteral(", "));
    }
    QStringList message;
    for (QLabel* label : grid->findChildren<QLabel*>()) {
        if (label->isVisibleTo(grid) && !label->text().isEmpty() &&
            label->font().family() != materialIconFont(12).family()) {
            message.append(label->text().simplified());
        }
    }
    parts.append(message.isEmpty() ? QStringLiteral("an empty grid")
                                   : QStringLiteral("grid \"%1\"").arg(message.join(' ')));
    return parts.join(QStringLiteral(", "));
}

}  // namespace quovex::app
