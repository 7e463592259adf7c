#pragma once

#include <QWidget>

namespace quovex::app {

// The product's logo for the look in effect, `size` square, or the accent
// gradient box with a white paw print where the picture cannot be loaded.
class QuovexLogo : public QWidget {
  public:
    explicit QuovexLogo(int size, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quovex::app
