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
        if (watched == parent() &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)) {
            onChange_();
        }
        return false;
    }

  private:
    std::function<void()> onChange_;
};

}  // namespace

void watchAppearance(QWidget* widget, std::function<void()> onChange) {
    widget->installEventFilter(new AppearanceFilter(widget, std::move(onChange)));
}

}  // namespace quovex::app
