#pragma once

#include <QWidget>

#include "platform/state/state.h"

class QHBoxLayout;

namespace quovex::app {

// The top bar of the window: the logo, then the browse area (the project and
// space pickers, or the hint that nothing can be browsed) taking the width
// left; the actions follow it.
class HeaderBar : public QWidget {
    Q_OBJECT
  public:
    explicit HeaderBar(platform::state::ProviderContainer& container, QWidget* parent = nullptr);
    ~HeaderBar() override;

    // Left and right padding inside the bar; the inner width is what remains.
    static constexpr int HORIZONTAL_PADDING = 12;
    int innerWidth() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build(platform::state::WidgetRef& ref);

    platform::state::ProviderContainer& container_;
    QHBoxLayout* row_;
    QWidget* browseArea_ = nullptr;
    bool browsing_ = false;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
