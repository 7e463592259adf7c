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

#include <atomic>
#include <functional>
#include <memory>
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

struct EdgeLayer;
class LayerCoverage;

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

    // A painter of the edges alone, sharing this one's resolved ends; safe
    // to use on another thread while this one goes on.
    GraphPainter edgesOnly() const;
    // The edges (and the selected node's edge labels) of `layer.area` at
    // `layer.view`, into the layer's transparent image; gives up once `stop`
    // is set.
    void paintEdgeLayer(EdgeLayer& layer, const LineageGraphData& data,
                        const std::atomic_bool* stop = nullptr) const;
    // A frame as `paint` draws it, but with the edges taken from `layer`
    // (painted at the same scale and selection) and moved by the pan since;
    // none while the layer is empty.
    void paintLayered(QPainter& painter, const LineageGraphData& data, const View& view,
                      QSizeF size, const EdgeLayer& layer) const;
    qsizetype drawnEdgeCount() const { return drawn_.size(); }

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

    void paintGrid(QPainter& painter, const View& view, QSizeF size) const;
    void paintEdges(QPainter& painter, const LineageGraphData& data, const View& view,
                    const QRectF& visible, const std::atomic_bool* stop,
                    LayerCoverage* coverage) const;
    void paintNodes(QPainter& painter, const LineageGraphData& data, const View& view,
                    const QRectF& visible) const;
    void paintLegend(QPainter& painter, const View& view, QSizeF size) const;
    const ElidedTexts& elided(const GraphNode& node, qsizetype index, double scale,
                              const QTransform& matrix) const;

    QHash<QString, qsizetype> indexById_;
    // The edges that are drawn (ends resolved to distinct nodes), in order.
    QVector<std::pair<qsizetype, ResolvedEdge>> drawn_;
    // By node index, made when a node is first drawn: a graph of 100,000
    // nodes shows a few hundred.
    mutable QHash<qsizetype, ElidedTexts> elided_;
};

// The edges of a part of the view (`area`, in view pixels when the view
// was at `view`), painted once for the frames at that scale; `generation`
// counts the node moves before it.
struct EdgeLayer {
    QImage image;
    GraphPainter::View view;
    QRectF area;
    quint64 generation = 0;
};

// A graph laid out and indexed for drawing. Pure, so a large graph is
// prepared on a pool thread before its view opens.
struct PreparedGraph {
    LineageGraphData data;
    GraphPainter painter;
};
PreparedGraph prepareGraph(LineageGraphData data);

// From this many nodes and edges a graph takes longer than a frame to lay
// out, index or destroy.
inline constexpr qsizetype kLargeGraph = 5000;

// Destroys a large graph off this thread, a small one here.
void releaseGraph(PreparedGraph graph);
// Lets go of `held` on the thread that destroys large answers, which then
// hands the free pages back.
void releaseInBackground(std::shared_ptr<void> held);

// Draws one frame into `frame` (of the size times its pixel ratio), its
// edges from `layer` when given one.
void paintFrame(const GraphPainter& painter, const LineageGraphData& data,
                const GraphPainter::View& view, QSizeF size, QImage& frame,
                const EdgeLayer* layer = nullptr);

// From this many drawn edges their frame can take longer than a pan can
// wait, and far longer than a window may stop answering (some 80 us each
// where they meet in view): the view draws them from a layer painted on a
// pool thread, with room around the view for a pan, and shows the edges
// when it is ready. A smaller graph draws them in every frame.
inline constexpr qsizetype kPanLayerFromEdges = 2000;

// The interactive lineage graph: pan, zoom (buttons, wheel, pinch), fit,
// reset, node drags and node taps.
class LineageGraphWidget : public QWidget {
    Q_OBJECT
  public:
    LineageGraphWidget(LineageGraphData graphData, std::function<void(const GraphNode&)> onNodeTap,
                       QWidget* parent = nullptr);
    // A graph prepared beforehand (its nodes placed): nothing left to do here.
    LineageGraphWidget(PreparedGraph prepared, std::function<void(const GraphNode&)> onNodeTap,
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
    void hideEvent(QHideEvent* event) override;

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
    // Whether `layer` holds the edges as `view` shows them, but for the pan
    // (and, during a node drag, the moves).
    bool layerMatches(const EdgeLayer& layer, const GraphPainter::View& view) const;
    // Whether the frame at rest can show `layer` as it is.
    bool layerFits(const EdgeLayer& layer, const GraphPainter::View& view) const;
    // Paints, on a pool thread, the edges of the view and a quarter of a
    // view around it, unless the layer there (or the one on its way) fits.
    void requestLayer(const GraphPainter::View& view);
    void dropLayers();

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
    // The edge layer of the last rest frame, and the one being painted.
    std::optional<EdgeLayer> layer_;
    struct LayerJob {
        EdgeLayer planned;  // without its image
        std::shared_ptr<std::atomic_bool> stop;
    };
    std::optional<LayerJob> layerJob_;
    quint64 generation_ = 0;
    std::optional<QString> centred_;

    QToolButton* zoomInButton_ = nullptr;
    QToolButton* zoomOutButton_ = nullptr;
    QToolButton* fitButton_ = nullptr;
    QToolButton* resetButton_ = nullptr;
};

}  // namespace quovex::app
