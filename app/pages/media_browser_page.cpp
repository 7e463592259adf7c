/*
 * Builds the browser page lazily and keeps its regions in step with the browser state. The
 * consumer runs build, which creates the header, row and zoomable main column once. Each build
 * then adds or deletes the sidebar, grid or list, detail panes, playlist strip and minimized bar
 * as the state wants them. fitPanels then caps the detail pane widths, and it runs again on every
 * resize and layout request. Zoom gestures on the main column and the playlist strip move the
 * state's zoom values, clamped to 0..1.
 */
#include "app/pages/media_browser_page.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "app/providers/browser_provider.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/tappable.h"
#include "app/views/details/detail_panel.h"
#include "app/views/grid/media_views.h"
#include "app/views/grid/zoom_gesture.h"
#include "app/views/header/header_bar.h"
#include "app/views/header/search_filter_bar.h"
#include "app/views/list/list_detail_panel.h"
#include "app/views/list/media_list.h"
#include "app/views/media/image_viewer.h"
#include "app/views/media/playlist_area.h"
#include "app/views/media/playlist_sidebar.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

constexpr double ZOOM_SENSITIVITY = 0.001;
constexpr int MINIMIZED_BAR_HEIGHT = 24;
constexpr double MINIMIZED_ICON_PX = 16;
constexpr double MINIMIZED_TEXT_PX = 12;
constexpr int MINIMIZED_GAP = 4;

// The thin bar that brings the playlist area back in grid mode.
class MinimizedPlaylistBar : public Tappable {
  public:
    explicit MinimizedPlaylistBar(std::function<void()> onTap, QWidget* parent = nullptr)
        : Tappable(std::move(onTap), parent) {
        setObjectName(QStringLiteral("MinimizedPlaylistBar"));
        setFixedHeight(MINIMIZED_BAR_HEIGHT);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    // The group of two icons, two gaps and the label is centred. E.g. a label 80 px wide gives
    // 16*2+4*2+80=120, so in a 400 px bar drawing starts at x=140.
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), colors.headerBackground);
        painter.fillRect(QRect(0, 0, width(), 1), colors.separator);

        const QString label = QStringLiteral("Show Playlist");
        const QFont font = scaledFont(MINIMIZED_TEXT_PX, QFont::Medium);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
        const double total = 2 * MINIMIZED_ICON_PX + 2 * MINIMIZED_GAP + textWidth;
        double x = (width() - total) / 2;
        const QRectF iconBox(0, 0, MINIMIZED_ICON_PX, height());
        drawMaterialIcon(painter, iconBox.translated(x, 0), QStringLiteral("keyboard_arrow_up"),
                         colors.textSubtle, MINIMIZED_ICON_PX);
        x += MINIMIZED_ICON_PX + MINIMIZED_GAP;
        drawMaterialIcon(painter, iconBox.translated(x, 0), QStringLiteral("playlist_play"),
                         colors.textSubtle, MINIMIZED_ICON_PX);
        x += MINIMIZED_ICON_PX + MINIMIZED_GAP;
        painter.setFont(font);
        painter.setPen(colors.textSecondary);
        // One extra pixel of width keeps a fractional measured advance from clipping the last
        // glyph.
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         label);
    }
};

}  // namespace

// consumer_ is declared after every region pointer, so those are already null before it can run
// build.
MediaBrowserPage::MediaBrowserPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {}

MediaBrowserPage::~MediaBrowserPage() = default;

void MediaBrowserPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QuovexTheme::of(this).backgroundAlt);
}

void MediaBrowserPage::build(WidgetRef& ref) {
    const BrowserState state = ref.watch(browserProvider);
    _buildContent(state, ref.read(browserProvider.notifier()));
    // Runs after the regions change, since a grid or panel created or deleted here alters the
    // widths left over.
    fitPanels();
}

void MediaBrowserPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitPanels();
}

bool MediaBrowserPage::event(QEvent* event) {
    // A region changed its width (the sidebar's animation, the zoom).
    if (event->type() == QEvent::LayoutRequest) {
        fitPanels();
    }
    return QWidget::event(event);
}

void MediaBrowserPage::fitPanels() {
    // The width the sidebar fixed for itself, also while it animates.
    const int sidebar = sidebar_ ? sidebar_->minimumWidth() : 0;
    if (auto* panel = static_cast<DetailPanel*>(detailPanel_)) {
        const double zoom = container_.read(browserProvider).gridZoom();
        // E.g. window 1400, sidebar 250 and a grid needing 600 leave the detail panel at most 550.
        // max with 0 keeps the cap from going negative on a narrow window.
        const int grid = grid_ ? static_cast<MediaGrid*>(grid_)->leastWidthFor(zoom) : 0;
        panel->setMostWidth(std::max(0, width() - sidebar - grid));
    }
    if (auto* pane = static_cast<ListDetailPanel*>(listDetailPanel_)) {
        pane->setMostWidth(std::max(0, width() - sidebar - readableListWidth()));
    }
}

// Creates the View when it is wanted and absent, and deletes it when it is present and unwanted.
// The grid and list get stretch 1 so they take the spare width, while panels keep their own size.
template <class View>
void MediaBrowserPage::keepRegion(QWidget*& region, bool wanted, QBoxLayout* layout, int index) {
    if (wanted && !region) {
        region = new View(container_);
        layout->insertWidget(
            index, region,
            std::is_same_v<View, MediaGrid> || std::is_same_v<View, MediaList> ? 1 : 0);
    } else if (!wanted && region) {
        // A region that goes is removed with its timers and subscriptions.
        delete region;
        region = nullptr;
    }
}

void MediaBrowserPage::_buildContent(const BrowserState& state, BrowserNotifier& notifier) {
    // Only the first build reaches this block; later builds just add or remove the optional
    // regions.
    if (!pageLayout_) {
        pageLayout_ = new QVBoxLayout(this);
        pageLayout_->setContentsMargins(0, 0, 0, 0);
        pageLayout_->setSpacing(0);
        header_ = new HeaderBar(container_);
        pageLayout_->addWidget(header_);
        rowLayout_ = new QHBoxLayout;
        rowLayout_->setSpacing(0);
        pageLayout_->addLayout(rowLayout_, 1);

        mainColumn_ = new QWidget;
        columnLayout_ = new QVBoxLayout(mainColumn_);
        columnLayout_->setContentsMargins(0, 0, 0, 0);
        columnLayout_->setSpacing(0);
        // The notifier is captured by reference, so it must outlive this handler. The current zoom
        // is read at each gesture, not at build time.
        mainZoom_ = new ZoomGestureHandler(
            mainColumn_,
            [&notifier](double d) {
                // E.g. a zoom of 0.95 plus a delta of 0.1 is clamped to 1.0.
                notifier.setGridZoom(std::clamp(notifier.state().gridZoom() + d, 0.0, 1.0));
            },
            ZOOM_SENSITIVITY);
        rowLayout_->addWidget(mainZoom_, 1);
    }

    keepRegion<PlaylistSidebar>(sidebar_, state.showPlaylistArea(), rowLayout_, 0);
    _buildMainBrowserColumn(state);
    // Computed after the sidebar may have been inserted or removed, since that shifts the main
    // column's index.
    const int afterMain = rowLayout_->indexOf(mainZoom_) + 1;
    keepRegion<DetailPanel>(detailPanel_, state.isGridView(), rowLayout_, afterMain);
    keepRegion<ListDetailPanel>(listDetailPanel_, !state.isGridView(), rowLayout_, afterMain);

    // The strip goes at the end. A minimized bar still there is deleted below, since the bar and
    // the strip need opposite showPlaylistArea values.
    const int bottom = pageLayout_->count();
    if (state.showPlaylistArea() && !playlistZoom_) {
        playlistZoom_ = new ZoomGestureHandler(
            new PlaylistArea(container_),
            [&notifier](double d) {
                notifier.setPlaylistZoom(std::clamp(notifier.state().playlistZoom() + d, 0.0, 1.0));
            },
            ZOOM_SENSITIVITY);
        pageLayout_->insertWidget(bottom, playlistZoom_);
    } else if (!state.showPlaylistArea() && playlistZoom_) {
        delete playlistZoom_;
        playlistZoom_ = nullptr;
    }
    // In list mode with the strip hidden, neither the strip nor the bar is shown.
    const bool minimized = !state.showPlaylistArea() && state.isGridView();
    if (minimized && !minimizedBar_) {
        minimizedBar_ =
            new MinimizedPlaylistBar([&notifier] { notifier.toggleShowPlaylistArea(); });
        pageLayout_->addWidget(minimizedBar_);
    } else if (!minimized && minimizedBar_) {
        delete minimizedBar_;
        minimizedBar_ = nullptr;
    }
}

void MediaBrowserPage::_buildMainBrowserColumn(const BrowserState& state) {
    // The search bar and breadcrumbs take indices 0 and 1, so the grid or list always goes at
    // index 2 below them.
    if (!searchBar_) {
        searchBar_ = new SearchFilterBar(container_);
        breadcrumbs_ = new BreadcrumbBar(container_);
        columnLayout_->addWidget(searchBar_);
        columnLayout_->addWidget(breadcrumbs_);
    }
    keepRegion<MediaGrid>(grid_, state.isGridView(), columnLayout_, 2);
    if (auto* grid = static_cast<MediaGrid*>(grid_)) {
        grid->setViewerOpener([this, grid](const MediaItem& item, const QList<MediaItem>& items) {
            openTilesViewer(container_, grid, item, items);
        });
    }
    keepRegion<MediaList>(list_, !state.isGridView(), columnLayout_, 2);
}

}  // namespace quovex::app
