#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QHash>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/lineage_graph.h"
#include "app/views/details/lineage_graph_widget.h"

class QLabel;
class QHBoxLayout;
class QToolButton;

namespace quovex::app {

// Each node's connections by id: edge indices in edge order.
struct LineageConnections {
    // The first node with an id.
    QHash<QString, qsizetype> nodeById;
    QHash<QString, QVector<qsizetype>> incoming;
    QHash<QString, QVector<qsizetype>> outgoing;
};

// A graph ready for the overlay: its record, the view's laid-out copy and
// its connections. Pure, so a large graph is prepared on a pool thread.
struct PreparedLineage {
    LineageGraphData graphData;
    PreparedGraph graph;
    std::shared_ptr<const LineageConnections> connections;
};
PreparedLineage prepareLineage(LineageGraphData graphData);

// A lineage graph over the whole window: a box of three quarters of the
// window with a header (title, properties toggle, close button), the graph
// view and, at the right, the property panel of the selected node. Escape
// (wherever the focus is), the close button and a press outside the box
// close it.
class LineageGraphOverlay : public QWidget {
    Q_OBJECT
  public:
    LineageGraphOverlay(LineageGraphData graphData, QString title, std::function<void()> onClose,
                        QWidget* parent = nullptr);
    // With the graph prepared beforehand (off the UI thread for a large one).
    LineageGraphOverlay(PreparedLineage prepared, QString title, std::function<void()> onClose,
                        QWidget* parent = nullptr);
    ~LineageGraphOverlay() override;

    // Opens over the window of `context` on a barrier of black at 87 %; the
    // task completes once, when it closes. A `notice` (taken) goes between
    // the header and the graph.
    static QCoro::Task<void> show(QWidget* context, LineageGraphData graphData, QString title,
                                  QWidget* notice = nullptr);
    static QCoro::Task<void> show(QWidget* context, PreparedLineage prepared, QString title,
                                  QWidget* notice = nullptr);

    const LineageGraphData& graphData() const { return graphData_; }
    const std::optional<GraphNode>& selectedNode() const { return _selectedNode; }
    bool showsProperties() const { return _showProperties; }
    LineageGraphWidget* graphView() const { return graph_; }
    // The property panel while one is shown.
    QWidget* propertyPanel() const;
    // The box that holds header and body.
    QWidget* box() const { return box_; }

    // The panel's width for a window this wide.
    static int propertyPanelWidth(int windowWidth);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _handleNodeSelected(const GraphNode& node);
    void rebuildPanel();
    void restyle();

    LineageGraphData graphData_;
    std::shared_ptr<const LineageConnections> connections_;
    std::function<void()> onClose_;
    std::optional<GraphNode> _selectedNode;
    bool _showProperties = true;

    QWidget* box_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* treeIcon_ = nullptr;
    QWidget* title_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QToolButton* close_ = nullptr;
    QHBoxLayout* body_ = nullptr;
    LineageGraphWidget* graph_ = nullptr;
    QPointer<QWidget> panel_;
};

}  // namespace quovex::app
