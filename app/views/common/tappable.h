#pragma once

#include <QWidget>

#include <functional>

namespace quovex::app {

// A painted view that calls its tap callback on a left click released over
// it, and lays itself out again when its text size changes.
class Tappable : public QWidget {
  public:
    explicit Tappable(std::function<void()> onTap = {}, QWidget* parent = nullptr)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::function<void()> onTap_;
};

}  // namespace quovex::app
