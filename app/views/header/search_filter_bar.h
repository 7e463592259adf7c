#pragma once

#include <QWidget>

#include <map>
#include <memory>

#include "app/views/common/focus_node.h"
#include "platform/state/state.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace quovex::app {

// The search field's one focus node, shared with the Ctrl+F shortcut.
inline const auto searchFocusNodeProvider = platform::state::Provider<std::shared_ptr<FocusNode>>(
    [](platform::state::Ref&) {
        return std::make_shared<FocusNode>(QStringLiteral("SearchInput"));
    },
    "searchFocusNodeProvider");

// The search field, the chips committed from it and the quick-filter pills.
// It only writes the search and filter providers; they do the filtering.
class SearchFilterBar : public QWidget {
    Q_OBJECT
  public:
    explicit SearchFilterBar(platform::state::ProviderContainer& container,
                             QWidget* parent = nullptr);
    ~SearchFilterBar() override;

    static constexpr int HORIZONTAL_PADDING = 12;
    int innerWidth() const { return std::max(0, width() - 2 * HORIZONTAL_PADDING); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build(platform::state::WidgetRef& ref);
    void updatePillsVisibility();

    platform::state::ProviderContainer& container_;
    struct Parts;
    std::unique_ptr<Parts> parts_;
    platform::state::Consumer consumer_;
};

// Where the user is (the project, then each space of the path; a click goes
// back up) and the number of items shown.
class BreadcrumbBar : public QWidget {
    Q_OBJECT
  public:
    explicit BreadcrumbBar(platform::state::ProviderContainer& container,
                           QWidget* parent = nullptr);
    ~BreadcrumbBar() override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void build(platform::state::WidgetRef& ref);

    struct Parts;
    std::unique_ptr<Parts> parts_;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
