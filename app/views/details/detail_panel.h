#pragma once

#include <limits>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/models/lineage_graph.h"
#include "app/models/media_item.h"
#include "platform/state/state.h"

class QHBoxLayout;

namespace quovex::app {

// The hint shown where no item is selected: a touch icon over "Select an
// item to view details". Shared by the grid's panel and the list's pane.
class EmptyState : public QWidget {
    Q_OBJECT
  public:
    explicit EmptyState(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The detail panel of the grid mode: the selected tile's preview, badges,
// prompt, model and settings, with a handle on its left edge that resizes it
// and, for a signed-in user, sharing and the lineage graph.
class DetailPanel : public QWidget {
    Q_OBJECT
  public:
    explicit DetailPanel(platform::state::ProviderContainer& container, QWidget* parent = nullptr);
    ~DetailPanel() override;

    // The box right of the handle, as wide as the state says, at most
    // `mostWidth` (the handle included): the page leaves the grid its room.
    QWidget* box() const { return box_; }
    void setMostWidth(int mostWidth);

  private:
    platform::state::ProviderContainer& container_;
    int mostWidth_ = std::numeric_limits<int>::max();
    QHBoxLayout* layout_ = nullptr;
    QWidget* handle_ = nullptr;
    QWidget* box_ = nullptr;
    QPointer<QWidget> empty_;
    QPointer<QWidget> content_;
    platform::state::Consumer consumer_;
};

// The graph shown when no lineage can be had, built from the tile alone:
// project, space, item, (the model,) revision; no focus node.
LineageGraphData fallbackLineageGraph(const MediaItem& item);

// The prompt as shown collapsed: whole up to 320 UTF-16 units, else its start
// (never half a surrogate pair) and "…".
QString collapsedPrompt(const QString& prompt);
inline constexpr qsizetype kPromptLimit = 320;

// The CFG as the settings show it: shortest form, always with a fraction
// unless written with an exponent (7 -> "7.0", none -> "0.0").
QString cfgText(std::optional<double> cfg);

}  // namespace quovex::app
