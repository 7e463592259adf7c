#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quovex::app {

// Zooms with Alt + mouse wheel over its child: each wheel event over the child
// (or anything inside it) while either Alt key is held calls onZoom with
// −dy × sensitivity, dy being the vertical scroll in logical pixels (down is
// positive). The event is only observed: the view under the pointer still
// scrolls as usual.
class ZoomGestureHandler : public QWidget {
    Q_OBJECT
  public:
    ZoomGestureHandler(QWidget* child, std::function<void(double)> onZoom, double sensitivity,
                       QWidget* parent = nullptr);
    ~ZoomGestureHandler() override;

    QWidget* child() const { return child_; }

    // The vertical scroll of a wheel event in logical pixels, down positive:
    // the pixel delta where the device gives one, else the wheel's notches.
    static double scrollDeltaY(const QWheelEvent& event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Seen {
        QPointer<QObject> receiver;
        quint64 timestamp = 0;
        QPoint angleDelta;
        QPoint pixelDelta;
    };

    QWidget* child_;
    std::function<void(double)> onZoom_;
    double sensitivity_;
    Seen last_;
};

}  // namespace quovex::app
