#pragma once

#include <QWidget>

#include "platform/state/state.h"

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace quovex::app {

class BrowserNotifier;
class BrowserState;
class ZoomGestureHandler;

// The window's only page: the header, then a row of the optional playlist
// sidebar, the main column (search bar, breadcrumbs, grid or list) and the
// detail pane of the mode, then the playlist strip or the bar that brings it
// back. Each region follows the browser state at every update.
class MediaBrowserPage : public QWidget {
    Q_OBJECT
  public:
    explicit MediaBrowserPage(platform::state::ProviderContainer& container,
                              QWidget* parent = nullptr);
    ~MediaBrowserPage() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void build(platform::state::WidgetRef& ref);
    void _buildContent(const BrowserState& state, BrowserNotifier& notifier);
    void _buildMainBrowserColumn(const BrowserState& state);
    template <class View>
    void keepRegion(QWidget*& region, bool wanted, QBoxLayout* layout, int index);
    // Bounds the detail panel by the width the sidebar and one whole column
    // of the main view leave, so that every region fits the window.
    void fitPanels();

    platform::state::ProviderContainer& container_;
    QVBoxLayout* pageLayout_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    QWidget* mainColumn_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    ZoomGestureHandler* mainZoom_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QWidget* searchBar_ = nullptr;
    QWidget* breadcrumbs_ = nullptr;
    QWidget* grid_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* detailPanel_ = nullptr;
    QWidget* listDetailPanel_ = nullptr;
    QWidget* playlistZoom_ = nullptr;
    QWidget* minimizedBar_ = nullptr;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
