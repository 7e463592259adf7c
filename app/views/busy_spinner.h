#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace quovex::app {

// A small turning arc: something runs and its end is not known.
class BusySpinner : public QWidget {
  public:
    explicit BusySpinner(int size, QColor color, QWidget* parent = nullptr);
    void setColor(QColor color);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QColor color_;
    QVariantAnimation turn_;
};

}  // namespace quovex::app
