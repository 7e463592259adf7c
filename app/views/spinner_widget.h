#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quovex::app {

// A turning open arc in the accent colour, 32 × 32, turning while shown.
class SpinnerWidget : public QWidget {
  public:
    explicit SpinnerWidget(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QVariantAnimation turn_;
};

}  // namespace quovex::app
