#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quovex::app {

// A small turning arc in the theme's spinner colour (or `color` when set).
class Spinner : public QWidget {
  public:
    explicit Spinner(int size, QWidget* parent = nullptr, QColor color = {});

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVariantAnimation turn_;
    QColor color_;
};

}  // namespace quovex::app
