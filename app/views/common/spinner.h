#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QPainter;

namespace quovex::app {

// A progress ring; an open arc while the fraction is unknown. A `stroke` of 0
// scales the line with the diameter.
void paintSpinner(QPainter& painter, const QPointF& centre, double diameter,
                  std::optional<double> fraction, const QColor& color, double stroke = 0);

// A small turning arc: something runs and its end is not known. The arc is
// drawn in `color`, or the theme's subtle text colour when none is given, and
// turns only while shown.
class Spinner : public QWidget {
  public:
    // The arc fills the `size` square less a one-pixel margin, two pixels wide.
    explicit Spinner(int size, QWidget* parent = nullptr, QColor color = {});
    // The accent spinner a list or pane shows while its content loads.
    static Spinner* forContent(QWidget* parent);

    void setColor(QColor color);
    // For spinners whose arc sits inside a larger square.
    void setArc(double diameter, double stroke);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QVariantAnimation turn_;
    QColor color_;
    double diameter_;
    double stroke_ = 2;
};

}  // namespace quovex::app
