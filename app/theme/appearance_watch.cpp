#include "app/theme/appearance_watch.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace quovex::app {

namespace {

// One view's wish to hear of appearance changes, for as long as it lives.
class AppearanceFilter : public QObject {
  public:
    AppearanceFilter(QWidget* widget, std::function<void()> onChange)
        : QObject(widget), onChange_(std::move(onChange)) {}

    // The call waits a turn, until the widgets have taken the new values.
    void queue() {
        if (queued_) {
            return;
        }
        queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                queued_ = false;
                onChange_();
            },
            Qt::QueuedConnection);
    }

  private:
    std::function<void()> onChange_;
    bool queued_ = false;
};

// Every live watcher; the theme and the text scale tell it of their changes
// (only windows get ApplicationPaletteChange and ApplicationFontChange, the
// widgets inside them at most a PaletteChange or FontChange, and none once
// they or a style sheet set their own).
QList<QPointer<AppearanceFilter>>& watchers() {
    static QList<QPointer<AppearanceFilter>> all;
    return all;
}

}  // namespace

void watchAppearance(QWidget* widget, std::function<void()> onChange) {
    QList<QPointer<AppearanceFilter>>& all = watchers();
    all.removeIf([](const QPointer<AppearanceFilter>& watcher) { return watcher.isNull(); });
    all.append(new AppearanceFilter(widget, std::move(onChange)));
}

void notifyAppearanceChanged() {
    for (const QPointer<AppearanceFilter>& watcher : std::as_const(watchers())) {
        if (watcher) {
            watcher->queue();
        }
    }
}

}  // namespace quovex::app
