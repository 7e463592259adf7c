#pragma once

#include <QWidget>

#include "app/views/header/header_actions.h"
#include "platform/state/state.h"

class QHBoxLayout;

namespace quovex::app {

// The top bar of the window: the logo, then the browse area (the project and
// space pickers, or the hint that nothing can be browsed) taking the width
// left; then refresh, restore, delete, the grid/list toggle, the zoom slider,
// the settings button and the account button, the refresh button and the
// slider dropping out as the bar gets narrow.
class HeaderBar : public QWidget {
    Q_OBJECT
  public:
    explicit HeaderBar(platform::state::ProviderContainer& container, QWidget* parent = nullptr);
    ~HeaderBar() override;

    // Left and right padding inside the bar; the inner width is what remains.
    static constexpr int HORIZONTAL_PADDING = 12;
    int innerWidth() const;
    // The refresh button and the zoom slider need more than these inner widths.
    static constexpr int REFRESH_MIN_WIDTH = 700;
    static constexpr int ZOOM_MIN_WIDTH = 900;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build(platform::state::WidgetRef& ref);
    void placeActionsForWidth();

    platform::state::ProviderContainer& container_;
    QHBoxLayout* row_;
    QWidget* browseArea_ = nullptr;
    bool browsing_ = false;
    HeaderActions actions_;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
