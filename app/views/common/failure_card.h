#pragma once

#include <QWidget>

#include <functional>

namespace quovex::app {

class FailureView;

// The failure view on a rounded card of the theme's surface, for places that
// lie over pictures or a dark barrier, where the page's own colours would not
// carry the text.
class FailureCard : public QWidget {
  public:
    explicit FailureCard(std::function<void()> onRetry, QWidget* parent = nullptr);

    FailureView* view() const { return view_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    FailureView* view_;
};

}  // namespace quovex::app
