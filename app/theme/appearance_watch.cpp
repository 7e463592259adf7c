#include "app/theme/appearance_watch.h"

#include <QEvent>
#include <QWidget>

namespace quovex::app {

namespace {

class AppearanceFilter : public QObject {
  public:
    AppearanceFilter(QWidget* widget, std::function<void()> onChange)
        : QObject(widget), onChange_(std::move(onChange)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the application's changes count: a view restyling itself
        // changes its own palette and font, which must not call it again.
        // The call waits a turn, until the widget has taken the new values.
        if (watched == parent() && !queued_ &&
            (event->type() == QEvent::ApplicationPaletteChange ||
             event->type() == QEvent::ApplicationFontChange)) {
            queued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    queued_ = false;
                    onChange_();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    std::function<void()> onChange_;
    bool queued_ = false;
};

}  // namespace

void watchAppearance(QWidget* widget, std::function<void()> onChange) {
    widget->installEventFilter(new AppearanceFilter(widget, std::move(onChange)));
}

}  // namespace quovex::app
