#pragma once

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QStaticText>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/models/lineage_graph.h"

class QPainter;
class QToolButton;
class QVariantAnimation;

namespace quovex::app {

// A node box in unscaled graph units.
inline constexpr double kGraphNodeWidth = 160;
inline constexpr double kGraphNodeHeight = 52;

// Places every node still at (0, 0) breadth first by levels from the root
// (the root node, else the first node); placed nodes keep their spot but
// count in their level's group.
LineageGraphData autoLayoutNodes(const LineageGraphData& data);

// A node's label and type caption as its box shows them at `scale`: one
// line, elided at the right. A label costs what its box can show, however
// long it is.
QString elidedNodeLabel(const QString& label, double scale);
QString elidedNodeCaption(GraphNodeType type, double scale);

// Draws one frame of the graph view: background, grid, edges, node boxes,
// legend and zoom label. Keeps, per working copy, the resolved edge ends and
// the elided texts, so a frame costs what is in view.
class GraphPainter {
  public:
    struct View {
        std::optional<QString> selectedNodeId;
        QPointF offset;
        double scale = 1.0;
        // The box size factor, which trails `scale` by its animation.
        double boxScale = 1.0;
        bool isDarkMode = true;

        bool operator==(const View&) const = default;
    };

    // Call for every new working copy whose ids or edges changed; moving
    // nodes needs no new call.
    void prepare(const LineageGraphData& data);

    void paint(QPainter& painter, const LineageGraphData& data, const View& view,
               QSizeF size) const;

    // The topmost node under `point` (the later node where boxes overlap).
    std::optional<qsizetype> nodeAt(const LineageGraphData& data, const View& view,
                                    QPointF point) const;

    static QColor gridColor(bool isDarkMode);
    static QColor backgroundColor(bool isDarkMode);

  private:
    struct ResolvedEdge {
        qsizetype source = 0;
        qsizetype target = 0;
    };
    struct ElidedTexts {
        double scale = -1;
        QString caption;
        QString label;
        QStaticText icon;
        QStaticText captionText;
        QStaticText labelText;
    };

    void paintEdges(QPainter& painter, const LineageGraphData& data, const View& view,
                    const QRectF& visible) const;
    void paintNodes(QPainter& painter, const LineageGraphData& data, const View& view,
                    const QRectF& visible) const;
    void paintLegend(QPainter& painter, const View& view, QSizeF size) const;
    const ElidedTexts& elided(const GraphNode& node, qsizetype index, double scale,
                              const QTransform& matrix) const;

    QHash<QString, qsizetype> indexById_;
    // The edges that are drawn (ends resolved to distinct nodes), in order.
    QVector<std::pair<qsizetype, ResolvedEdge>> drawn_;
    mutable QVector<ElidedTexts> elided_;
};

// Draws one frame into `frame` (of the size times its pixel ratio).
void paintFrame(const GraphPainter& painter, const LineageGraphData& data,
                const GraphPainter::View& view, QSizeF size, QImage& frame);

// The interactive lineage graph: pan, zoom (buttons, wheel, pinch), fit,
// reset, node drags and node taps.
class LineageGraphWidget : public QWidget {
    Q_OBJECT
  public:
    LineageGraphWidget(LineageGraphData graphData, std::function<void(const GraphNode&)> onNodeTap,
                       QWidget* parent = nullptr);
    ~LineageGraphWidget() override;

    // A new graph: laid out afresh, view and selection kept.
    void setGraphData(LineageGraphData graphData);

    // The working copy, with the positions of the layout and of drags.
    const LineageGraphData& graphData() const { return _graphData; }
    const std::optional<QString>& selectedNodeId() const { return _selectedNodeId; }
    QPointF offset() const { return _offset; }
    double scale() const { return _scale; }
    // "100%": the integer part of the scale in percent.
    QString zoomLabel() const;
    // Where the node with `id` is drawn, in view pixels; none for an unknown id.
    std::optional<QRectF> nodeRect(const QString& id) const;

    // Where the legend of node types is drawn, in view pixels.
    QRectF legendRect() const;

    // Puts the node with `id` in the middle of the part of the view that the
    // legend and the buttons leave free, at the present scale, and keeps it
    // there through resizes until the view is moved.
    void centreOn(const QString& id);

    void zoomIn();
    void zoomOut();
    void resetView();
    void fitToView();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _autoLayoutNodes();
    void setScaleAbout(double scale, std::optional<QPointF> focalPoint);
    void applyCentring();
    // The part of the view that no legend or button covers.
    QRectF openArea() const;
    void animateBoxesTo(double scale);
    void moveNode(const QString& id, QPointF delta);
    GraphPainter::View currentView() const;
    // update() only when what the painter draws changed.
    void repaintIfChanged();
    void placeButtons();
    void restyleButtons();

    std::function<void(const GraphNode&)> onNodeTap_;
    LineageGraphData _graphData;
    std::optional<QString> _selectedNodeId;
    std::optional<QString> _draggingNodeId;
    QPointF _offset;
    double _scale = 1.0;
    std::optional<QPointF> _lastFocalPoint;

    GraphPainter painter_;
    QImage frame_;
    std::optional<GraphPainter::View> painted_;
    double boxScale_ = 1.0;
    QVariantAnimation* boxAnimation_ = nullptr;
    int wheelAngle_ = 0;
    // A press on a node that is a tap until it travels the drag distance.
    std::optional<QString> pressedNodeId_;
    QPointF pressPosition_;
    QPointF lastDragPosition_;
    bool panning_ = false;
    std::optional<QString> centred_;

    QToolButton* zoomInButton_ = nullptr;
    QToolButton* zoomOutButton_ = nullptr;
    QToolButton* fitButton_ = nullptr;
    QToolButton* resetButton_ = nullptr;
};

}  // namespace quovex::app
