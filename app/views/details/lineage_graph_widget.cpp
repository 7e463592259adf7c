/*
 * Lays out a lineage graph, paints it and lets the user pan, zoom, drag and select its nodes.
 * prepareGraph places unplaced nodes with autoLayoutNodes, and GraphPainter::prepare turns each
 * edge's ids into node indices once, so painting needs no lookups. Each frame is drawn by
 * paintFrame into an off-screen image as grid, edges, nodes and legend, then copied to the widget.
 * When a graph has many resolved edges, the edges are drawn on the thread pool into an EdgeLayer a
 * quarter larger than the view on each side, and frames reuse it while only the pan changes.
 * generation_, layer_ and layerJob_ decide when that picture is stale; painted_ holds the last
 * painted view so that unchanged views are not repainted.
 */
#include "app/views/details/lineage_graph_widget.h"

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QStaticText>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>

#include "app/theme/appearance_watch.h"
#include "app/theme/css_color.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_colors.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/grid/zoom_gesture.h"
#include "sdk/src/freed_memory.h"
#include "sdk/src/unary_call.h"

namespace quovex::app {

namespace {

// Zoom limits: buttons, wheel and pinch clamp the scale to [MIN_SCALE, MAX_SCALE], and fitToView
// caps it lower at MAX_FIT_SCALE so that a tiny graph is not blown up to the full maximum.
constexpr double MIN_SCALE = 0.3;
constexpr double MAX_SCALE = 3.0;
constexpr double MAX_FIT_SCALE = 2.0;
constexpr double ZOOM_STEP = 1.2;
constexpr double WHEEL_ZOOM_OUT = 0.9;
constexpr double WHEEL_ZOOM_IN = 1.1;
// One notch of a classic mouse wheel; wheelEvent sums smaller trackpad deltas until they reach
// this, then zooms one step.
constexpr int ANGLE_PER_WHEEL_STEP = 120;
constexpr double GRID_SPACING = 40;
// Auto-layout spacing in graph units: each BFS level is one column LEVEL_WIDTH apart starting at
// LAYOUT_LEFT, and each level's nodes are rows ROW_HEIGHT apart centred on LAYOUT_MIDDLE.
constexpr double LEVEL_WIDTH = 200;
constexpr double ROW_HEIGHT = 120;
constexpr double LAYOUT_LEFT = 100;
constexpr double LAYOUT_MIDDLE = 300;
constexpr double FIT_MARGIN = 200;
// Pin geometry inside a node box in unscaled units; edgeEnds and paintNodes both multiply these by
// the scale.
constexpr double PIN_Y = 35;
constexpr double LEFT_PIN_X = 8;
constexpr double RIGHT_PIN_X = 152;
constexpr double HEADER_HEIGHT = 18;
constexpr double PIN_DIAMETER = 8;
constexpr double PIN_DOT = 4;
constexpr int BOX_ANIMATION_MS = 100;
constexpr int BUTTON_SIZE = 32;
constexpr int BUTTON_MARGIN = 12;
constexpr int BUTTON_GAP = 4;
constexpr double LEGEND_MARGIN = 12;
constexpr QRgb ACCENT = 0xFF6B4EFF;

// The view's literal colours; the palette has no role for most of them.
struct GraphColors {
    // Filled in this order by the aggregate initialisers in graphColors, so reordering the fields
    // silently reorders every colour.
    QColor background;
    QColor grid;
    QColor nodeFill;
    QColor nodeBorder;
    QColor label;
    QColor pillFill;
    QColor pillText;
    QColor shadow;
};

// Both tables are function-local statics, built once on first use and returned by reference, so
// callers may keep the reference for a whole paint.
const GraphColors& graphColors(bool dark) {
    static const GraphColors darkColors{argb(0xFF1A1A1A), argb(0xFF2A2A2A), argb(0xFF242424),
                                        argb(0xFF3A3A3A), argb(0xEBFFFFFF), argb(0xFF242424),
                                        argb(0xFFFFFFFF), argb(0x66000000)};
    static const GraphColors lightColors{argb(0xFFCCCCD4), argb(0xFFB8B8C0), argb(0xFFFFFFFF),
                                         argb(0xFFA0A0A8), argb(0xFF1A1A1E), argb(0xFFFFFFFF),
                                         argb(0xFF1A1A1E), argb(0x33000000)};
    return dark ? darkColors : lightColors;
}

// A remainder between 0 and g, whatever the sign of x.
double positiveMod(double x, double g) {
    // std::fmod keeps the sign of x, so for example fmod(-50, 40) is -10 and this returns 30;
    // paintGrid needs the first grid line at or right of zero whatever the pan.
    const double r = std::fmod(x, g);
    return r < 0 ? r + g : r;
}

QPointF screenOf(const GraphNode& node, const GraphPainter::View& view) {
    // Maps a graph position to widget coordinates; the box is drawn at boxScale but placed at
    // scale, so during the box animation boxes grow about their fixed top-left corners.
    return node.position() * view.scale + view.offset;
}

QRectF boxOf(const GraphNode& node, const GraphPainter::View& view) {
    return QRectF(screenOf(node, view),
                  QSizeF(kGraphNodeWidth * view.boxScale, kGraphNodeHeight * view.boxScale));
}

struct EdgeEnds {
    QPointF start;
    QPointF end;
};

EdgeEnds edgeEnds(const GraphNode& source, const GraphNode& target, GraphEdgeType type,
                  const GraphPainter::View& view) {
    // Pins are placed with view.scale, not boxScale, so edge ends stay on the final pin positions
    // while the boxes animate.
    const double s = view.scale;
    const auto rightPin = [&](const GraphNode& n) {
        return screenOf(n, view) + QPointF(RIGHT_PIN_X * s, PIN_Y * s);
    };
    const auto leftPin = [&](const GraphNode& n) {
        return screenOf(n, view) + QPointF(LEFT_PIN_X * s, PIN_Y * s);
    };
    // Hierarchy edges run left to right from source to target; every other family swaps the ends,
    // so the arrow dot (drawn at end) always sits on the left pin of a node.
    if (graphEdgeTypeFamily(type) == GraphEdgeFamily::hierarchy) {
        return {rightPin(source), leftPin(target)};
    }
    // A dependency runs from what is depended on into what depends on it.
    return {rightPin(target), leftPin(source)};
}

// Adds the cubic p0..p3 to `path`, left out where its control box misses
// `reach`. A curve many times the view's size (a far revision thousands of
// rows away) is halved until its pieces are no larger than a few views, so
// the stroker never flattens what cannot be seen; one of view size or less is
// drawn whole and clipped by the raster engine.
void appendCubic(QPainterPath& path, QPointF p0, QPointF p1, QPointF p2, QPointF p3,
                 const QRectF& reach, int depth = 24) {
    // The control points' bounding box contains the whole curve, so a box that misses reach proves
    // the curve is invisible; the two-unit margin covers the stroke width.
    const QRectF box = QRectF(QPointF(std::min({p0.x(), p1.x(), p2.x(), p3.x()}),
                                      std::min({p0.y(), p1.y(), p2.y(), p3.y()})),
                              QPointF(std::max({p0.x(), p1.x(), p2.x(), p3.x()}),
                                      std::max({p0.y(), p1.y(), p2.y(), p3.y()})))
                           .adjusted(-2, -2, 2, 2);
    // Pieces that cannot be seen are dropped entirely, which leaves gaps in the path; the moveTo
    // below restarts the path after such a gap.
    if (!box.intersects(reach)) {
        return;
    }
    constexpr double LARGE = 4;
    // depth caps the recursion at 24 halvings, so even a huge or degenerate curve ends in at most
    // 2^24 pieces and then is appended whole.
    if (depth == 0 ||
        (box.width() <= LARGE * reach.width() && box.height() <= LARGE * reach.height())) {
        // Consecutive visible halves share their endpoint, so they join without a moveTo; only the
        // first piece or one after a dropped piece starts a new subpath.
        if (path.elementCount() == 0 || path.currentPosition() != p0) {
            path.moveTo(p0);
        }
        path.cubicTo(p1, p2, p3);
        return;
    }
    // De Casteljau split at t = 0.5: the first half has control points p0, a, d, m and the second
    // m, e, c, p3, which together trace exactly the original curve.
    const QPointF a = (p0 + p1) / 2;
    const QPointF b = (p1 + p2) / 2;
    const QPointF c = (p2 + p3) / 2;
    const QPointF d = (a + b) / 2;
    const QPointF e = (b + c) / 2;
    const QPointF m = (d + e) / 2;
    appendCubic(path, p0, a, d, m, reach, depth - 1);
    appendCubic(path, m, e, c, p3, reach, depth - 1);
}

}  // namespace

// Which edge type last covered each pixel of a layer, and how often in a
// row. Thousands of curves that meet (a hub's far revisions) cover the
// same pixels again and again; once a pixel has taken a colour that many
// times, more of it changes nothing that shows, so a curve that would only
// cover such pixels is left out: the layer costs what shows, not what
// overlaps.
class LayerCoverage {
  public:
    // One cell per unit of area, rounded up: a band 1000.5 by 150 units gets 1001 by 150 cells,
    // created untouched (kind 255, count 0).
    explicit LayerCoverage(const QRectF& area)
        : origin_(area.topLeft()),
          width_(int(std::ceil(area.width()))),
          height_(int(std::ceil(area.height()))),
          cells_(size_t(width_) * size_t(height_)) {}

    // Whether curves of `kind` along `polygons` (and dots at `points`)
    // would still show; if so they are counted as drawn.
    bool coverIfShown(const QList<QPolygonF>& polygons, const QPolygonF& points, quint8 kind) {
        // First pass only reads: it stops at the first cell where this kind would still change the
        // colour, that is a cell last covered by another kind or by this one fewer than SATURATED
        // times.
        if (!visit(polygons, points,
                   [kind](Cell& cell) { return cell.kind != kind || cell.count < SATURATED; })) {
            return false;
        }
        // Second pass marks every sampled cell; its callback returns false so visit never stops
        // early, and a repeat of the same kind counts up to 255 while any other kind takes the
        // cell over with a count of 1.
        visit(polygons, points, [kind](Cell& cell) {
            if (cell.kind == kind) {
                cell.count = quint8(std::min(255, cell.count + 1));
            } else {
                cell = {kind, 1};
            }
            return false;
        });
        return true;
    }

  private:
    struct Cell {
        // Kind 255 marks a cell no curve has covered yet, so any real kind other than 255 is shown
        // there on the first pass.
        quint8 kind = 255;
        quint8 count = 0;
    };
    // At alpha 153 even a pixel that each stroke covers by a twentieth is
    // within a level of the colour after this many.
    static constexpr int SATURATED = 128;

    // Calls `at` for each pixel along the polygons and at the points, until
    // it returns true; returns whether it did.
    template <class F>
    bool visit(const QList<QPolygonF>& polygons, const QPolygonF& points, F at) {
        const auto cell = [this](QPointF p) -> Cell* {
            // Points are in the same coordinates as the area; floor rather than truncation puts
            // points just left of or above the origin outside, not in column or row 0.
            const int x = int(std::floor(p.x() - origin_.x()));
            const int y = int(std::floor(p.y() - origin_.y()));
            if (x < 0 || y < 0 || x >= width_ || y >= height_) {
                return nullptr;
            }
            return &cells_[size_t(y) * size_t(width_) + size_t(x)];
        };
        for (const QPolygonF& polygon : polygons) {
            for (qsizetype i = 1; i < polygon.size(); ++i) {
                const QPointF a = polygon[i - 1];
                const QPointF b = polygon[i];
                // About one sample per unit of length: a segment 10.3 long gives 11 steps and 12
                // samples, both ends included, so no cell along the segment is skipped.
                const int steps = std::max(1, int(std::ceil(QLineF(a, b).length())));
                for (int k = 0; k <= steps; ++k) {
                    // Samples outside the area are ignored, so a curve that only touches pixels
                    // outside its band counts as not shown there.
                    if (Cell* c = cell(a + (b - a) * (double(k) / steps)); c && at(*c)) {
                        return true;
                    }
                }
            }
        }
        // The extra points stand for the end dot, which is filled rather than stroked and so is
        // not on the path's polygons.
        for (const QPointF p : points) {
            if (Cell* c = cell(p); c && at(*c)) {
                return true;
            }
        }
        return false;
    }

    QPointF origin_;
    int width_;
    int height_;
    std::vector<Cell> cells_;
};

namespace {

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace

LineageGraphData autoLayoutNodes(const LineageGraphData& data) {
    // Nodes that already have a position other than (0, 0) keep it; only nodes at the origin are
    // placed by the search below.
    const QList<GraphNode>& nodes = data.nodes();
    if (nodes.isEmpty()) {
        return data;
    }
    // Slots: the nodes first, then ids that only edges (or the root) name;
    // those take part in the search and count in their level's group.
    QHash<QString, qsizetype> slotById;
    slotById.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // QHash::insert replaces an existing key, so with duplicate ids the slot belongs to the
        // last node carrying that id.
        slotById.insert(nodes[i].id(), i);
    }
    // slotCount grows as slotOf meets ids that are not nodes; such slots get a level and take a
    // row in their group but are never placed themselves.
    qsizetype slotCount = nodes.size();
    const auto slotOf = [&slotById, &slotCount](const QString& id) {
        if (const auto found = slotById.constFind(id); found != slotById.cend()) {
            return *found;
        }
        slotById.insert(id, slotCount);
        return slotCount++;
    };
    // Children exist only for real nodes (slots below nodes.size()); an edge whose source is not a
    // node adds nothing, while an edge to an unknown target still adds a slot for it.
    QVector<QVector<qsizetype>> children(nodes.size());
    for (const GraphEdge& edge : data.edges()) {
        const auto source = slotById.constFind(edge.sourceId());
        if (source != slotById.cend() && *source < nodes.size()) {
            children[*source].append(slotOf(edge.targetId()));
        }
    }
    // The root is the graph's root node when it has one, else the first node; a root id that is
    // not a node becomes a fresh slot, reaches nothing, and all nodes end up at level 0.
    const qsizetype root = slotOf(data.rootNode() ? data.rootNode()->id() : nodes.first().id());
    QVector<int> level(slotCount, -1);
    QVector<qsizetype> order;
    order.reserve(slotCount);
    level[root] = 0;
    order.append(root);
    // Breadth-first search, so each slot's level is its fewest edge steps from the root, and order
    // lists slots level by level as they were reached.
    for (qsizetype head = 0; head < order.size(); ++head) {
        const qsizetype at = order[head];
        if (at >= nodes.size()) {
            continue;  // no node, no children
        }
        for (const qsizetype child : children[at]) {
            if (level[child] < 0) {
                level[child] = level[at] + 1;
                order.append(child);
            }
        }
    }
    // Nodes the search never reached go to level 0 after everything reached, so they stack below
    // the root in that column.
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (level[i] < 0) {
            level[i] = 0;
            order.append(i);
        }
    }
    QVector<qsizetype> indexInGroup(slotCount);
    QHash<int, qsizetype> groupSize;
    // Walking order numbers each level's members from 0, giving reached nodes the top rows of
    // their column and unreached ones the rows after.
    for (const qsizetype at : order) {
        indexInGroup[at] = groupSize[level[at]]++;
    }
    QList<GraphNode> placed;
    placed.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const GraphNode& node = nodes[i];
        if (node.position() != QPointF(0, 0)) {
            placed.append(node);
            continue;
        }
        const double n = double(groupSize.value(level[i]));
        const double x = level[i] * LEVEL_WIDTH + LAYOUT_LEFT;
        // Rows are centred on LAYOUT_MIDDLE: a level of three nodes has n = 3 and indices 0, 1, 2,
        // giving y = 180, 300 and 420, all at x = LEVEL_WIDTH * level + 100, so 300 for level 1.
        const double y = (double(indexInGroup[i]) - (n - 1) / 2) * ROW_HEIGHT + LAYOUT_MIDDLE;
        placed.append(node.copyWith(QPointF(x, y)));
    }
    return data.copyWith(std::move(placed));
}

// ---------------------------------------------------------------------------

void GraphPainter::prepare(const LineageGraphData& data) {
    const QList<GraphNode>& nodes = data.nodes();
    // Must run again whenever the node list changes order or membership, since drawn_ stores
    // indices into it; moves alone keep indices valid.
    indexById_.clear();
    indexById_.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        indexById_.insert(nodes[i].id(), i);  // ids are unique; keep the first anyway
    }
    drawn_.clear();
    // Text caches are keyed by node index, so they are dropped together with the old indices.
    elided_.clear();
    if (nodes.isEmpty()) {
        return;
    }
    const QList<GraphEdge>& edges = data.edges();
    drawn_.reserve(edges.size());
    for (qsizetype e = 0; e < edges.size(); ++e) {
        // An id that names no node resolves to index 0; an edge whose two ends resolve to the same
        // node id, such as a self-loop, is left out of drawn_.
        const qsizetype source = indexById_.value(edges[e].sourceId(), 0);
        const qsizetype target = indexById_.value(edges[e].targetId(), 0);
        if (nodes[source].id() != nodes[target].id()) {
            drawn_.append({e, ResolvedEdge{source, target}});
        }
    }
}

QColor GraphPainter::gridColor(bool isDarkMode) {
    return graphColors(isDarkMode).grid;
}

QColor GraphPainter::backgroundColor(bool isDarkMode) {
    return graphColors(isDarkMode).background;
}

void GraphPainter::paintGrid(QPainter& painter, const View& view, QSizeF size) const {
    const GraphColors& colors = graphColors(view.isDarkMode);
    const QRectF visible(QPointF(0, 0), size);
    painter.fillRect(visible, colors.background);

    // Grid spacing scales with the zoom: at scale 0.5 lines are 20 pixels apart, and each starts
    // from the pan offset modulo that spacing so the grid moves with the graph.
    const double g = GRID_SPACING * view.scale;
    QVector<QLineF> lines;
    lines.reserve(int(size.width() / g + size.height() / g) + 4);
    for (double x = positiveMod(view.offset.x(), g); x < size.width(); x += g) {
        lines.append(QLineF(x, 0, x, size.height()));
    }
    for (double y = positiveMod(view.offset.y(), g); y < size.height(); y += g) {
        lines.append(QLineF(0, y, size.width(), y));
    }
    // One-pixel lines are drawn without antialiasing so they stay crisp, and antialiasing is
    // switched back on because everything painted after the grid relies on it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colors.grid, 1));
    painter.drawLines(lines);
    painter.setRenderHint(QPainter::Antialiasing, true);
}

void GraphPainter::paint(QPainter& painter, const LineageGraphData& data, const View& view,
                         QSizeF size) const {
    const QRectF visible(QPointF(0, 0), size);
    // Full draw order: grid, edges, nodes over the edges, then the legend over everything; edge
    // labels are drawn at the end of paintEdges, so nodes can cover them.
    paintGrid(painter, view, size);
    paintEdges(painter, data, view, visible, nullptr, nullptr);
    paintNodes(painter, data, view, visible);
    paintLegend(painter, view, size);
}

GraphPainter GraphPainter::edgesOnly() const {
    // Copies only the resolved edges: paintEdges reads nothing else from the painter, and the copy
    // carries no text caches into a pool job.
    GraphPainter edges;
    edges.drawn_ = drawn_;
    return edges;
}

void GraphPainter::paintEdgeLayer(EdgeLayer& layer, const LineageGraphData& data,
                                  const std::atomic_bool* stop) const {
    // The image must already have its size and device pixel ratio set by the caller; this only
    // clears and fills it.
    layer.image.fill(Qt::transparent);
    // In bands of rows at once, each on its own part of the image: a curve
    // through several bands is flattened in each, but its pixels are filled
    // once.
    const int rows = layer.image.height();
    // Half the pool's ideal thread count, but at least one band and no band under 64 rows: 600
    // rows and 8 threads give 4 bands of 150 rows, band 1 covering rows 150 to 300.
    const int bands = std::clamp(QThread::idealThreadCount() / 2, 1, std::max(1, rows / 64));
    const qreal ratio = layer.image.devicePixelRatio();
    uchar* const bits = layer.image.bits();
    const qsizetype stride = layer.image.bytesPerLine();
    const auto paintBand = [&](int band) {
        const int top = rows * band / bands;
        const int bottom = rows * (band + 1) / bands;
        // Each band wraps its own rows of the shared pixel buffer without copying, so bands write
        // to disjoint memory and need no locking.
        QImage part(bits + top * stride, layer.image.width(), bottom - top, stride,
                    layer.image.format());
        part.setDevicePixelRatio(ratio);
        // The band's area in logical units: its device rows divided by the ratio, offset from the
        // layer's top, so the painter's translation maps area coordinates onto the band's image.
        const QRectF area(layer.area.left(), layer.area.top() + top / ratio, layer.area.width(),
                          (bottom - top) / ratio);
        QPainter painter(&part);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(-area.topLeft());
        // Each band keeps its own coverage, so curves are culled per band; a curve saturated in
        // one band can still be drawn in another.
        LayerCoverage coverage(area);
        paintEdges(painter, data, layer.view, area, stop, &coverage);
    };
    QSemaphore done;
    int started = 0;
    for (int band = 1; band < bands; ++band) {
        // Bands are handed to the pool where a thread is free and painted here otherwise;
        // paintBand is captured by reference, which is valid only because this function waits for
        // every started task below.
        if (QThreadPool::globalInstance()->tryStart([&paintBand, &done, band] {
                paintBand(band);
                done.release();
            })) {
            ++started;
        } else {
            paintBand(band);
        }
    }
    // Band 0 is always painted on this thread while the pool works on the others.
    paintBand(0);
    // Waits for exactly the bands the pool accepted; bands painted inline are already done.
    done.acquire(started);
}

void GraphPainter::paintLayered(QPainter& painter, const LineageGraphData& data, const View& view,
                                QSizeF size, const EdgeLayer& layer) const {
    const QRectF visible(QPointF(0, 0), size);
    paintGrid(painter, view, size);
    if (!layer.image.isNull()) {
        // The layer was painted at layer.view's offset; shifting by how far the pan has moved
        // since then puts its edges where they belong now.
        painter.drawImage(layer.area.topLeft() + (view.offset - layer.view.offset), layer.image);
    }
    paintNodes(painter, data, view, visible);
    paintLegend(painter, view, size);
}

void GraphPainter::paintEdges(QPainter& painter, const LineageGraphData& data, const View& view,
                              const QRectF& visible, const std::atomic_bool* stop,
                              LayerCoverage* coverage) const {
    const GraphColors& colors = graphColors(view.isDarkMode);
    const QList<GraphNode>& nodes = data.nodes();
    const QList<GraphEdge>& edges = data.edges();
    const double s = view.scale;
    // Reach grows by the end dot's radius (4 * s) plus two units, so a dot just outside the view
    // whose edge could still show there is kept.
    const QRectF reach = visible.adjusted(-4 * s - 2, -4 * s - 2, 4 * s + 2, 4 * s + 2);
    struct Label {
        QPointF at;
        QString text;
    };
    QVector<Label> labels;
    painter.setBrush(Qt::NoBrush);
    qsizetype count = 0;
    for (const auto& [edgeIndex, ends] : drawn_) {
        // Checked every 256 edges, so a stopped layer job returns after at most a few hundred more
        // curves; without a stop flag the check is skipped.
        if (stop && ++count % 256 == 0 && stop->load(std::memory_order_relaxed)) {
            return;
        }
        const GraphEdge& edge = edges[edgeIndex];
        const GraphNode& source = nodes[ends.source];
        const GraphNode& target = nodes[ends.target];
        const EdgeEnds e = edgeEnds(source, target, edge.type(), view);
        // Control points sit half the horizontal distance from each end, along the horizontal
        // through that end, which gives the curve horizontal tangents at both pins.
        const double d = std::abs(e.end.x() - e.start.x());
        const QPointF c1(e.start.x() + d / 2, e.start.y());
        const QPointF c2(e.end.x() - d / 2, e.end.y());
        // The curve lies inside the hull of its four points.
        const QRectF hull = QRectF(QPointF(std::min({e.start.x(), e.end.x(), c2.x()}),
                                           std::min(e.start.y(), e.end.y())),
                                   QPointF(std::max({e.start.x(), e.end.x(), c1.x()}),
                                           std::max(e.start.y(), e.end.y())))
                                .adjusted(-2, -2, 2, 2);
        // An edge touching the selected node, as source or target, is drawn opaque and thicker and
        // gets a type label at its midpoint.
        const bool highlighted = view.selectedNodeId && (*view.selectedNodeId == source.id() ||
                                                         *view.selectedNodeId == target.id());
        // A highlighted edge whose curve is off screen is still kept when its hull, grown by about
        // a label pill's half size, reaches the view, so its label near the edge of the view is
        // drawn.
        if (!hull.intersects(reach) &&
            !(highlighted && hull.adjusted(-80, -30, 80, 30).intersects(visible))) {
            continue;
        }
        const QColor base = graphEdgeTypeColor(edge.type());
        const QColor color = highlighted ? base : withAlpha(base, 153);
        QPainterPath path;
        // Only the visible parts are appended, so path may be empty even though the hull touches
        // reach.
        appendCubic(path, e.start, c1, c2, e.end, reach);
        if (coverage) {
            QPolygonF dot;
            if (reach.contains(e.end)) {
                const double r = 3 * s;
                dot << e.end << e.end + QPointF(r, 0) << e.end - QPointF(r, 0)
                    << e.end + QPointF(0, r) << e.end - QPointF(0, r);
            }
            // A highlighted edge is drawn whatever lies under it, and what
            // lies over it counts afresh.
            const quint8 kind = highlighted ? quint8(254) : quint8(edge.type());
            // Coverage is counted for highlighted edges too, so curves drawn over them later see
            // the highlight colour, but a highlighted edge is never skipped.
            if (!coverage->coverIfShown(path.toSubpathPolygons(), dot, kind) && !highlighted) {
                continue;
            }
        }
        if (path.elementCount() > 0) {
            painter.setPen(QPen(color, highlighted ? 2.5 : 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
        // End dots are only drawn when the end lies in reach, matching the points coverage was
        // just given.
        if (reach.contains(e.end)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(e.end, 4 * s, 4 * s);
        }
        if (highlighted) {
            labels.append(
                {(e.start + e.end) / 2 - QPointF(0, 12), graphEdgeTypeLabel(edge.type())});
        }
    }
    if (labels.isEmpty()) {
        return;
    }
    // Labels over every edge so that no later curve crosses a pill.
    const QFont font = scaledFont(9, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (const Label& label : labels) {
        // Pills are sized from the label's text: its advance plus six units of padding on each
        // side, and its height plus three above and below.
        const double w = metrics.horizontalAdvance(label.text) + 12;
        const double h = metrics.height() + 6;
        const QRectF pill(label.at - QPointF(w / 2, h / 2), QSizeF(w, h));
        painter.setPen(QPen(colors.nodeBorder, 1));
        painter.setBrush(colors.pillFill);
        painter.drawRoundedRect(pill, 8, 8);
        painter.setPen(colors.pillText);
        painter.drawText(pill, Qt::AlignCenter, label.text);
    }
}

namespace {

// A box line is 12 em wide at most, and no glyph that shows is narrower than
// a twentieth of an em: longer texts are cut before they are measured.
constexpr qsizetype SHOWN_LIMIT = 240;

QString cutToShown(const QString& text) {
    // Text of up to 240 units is returned unchanged; longer text keeps its first 240 units, or 239
    // when the 240th is a high surrogate, so a surrogate pair is never split.
    if (text.size() <= SHOWN_LIMIT) {
        return text;
    }
    const qsizetype cut = text[SHOWN_LIMIT - 1].isHighSurrogate() ? SHOWN_LIMIT - 1 : SHOWN_LIMIT;
    return text.left(cut);
}

}  // namespace

QString elidedNodeLabel(const QString& label, double scale) {
    // One line: line breaks count as spaces.
    QString line = cutToShown(label);
    // Compared before line breaks are replaced, since replacing keeps the length the same either
    // way.
    const bool cut = line.size() < label.size();
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QFontMetricsF metrics(scaledFont(10 * scale));
    // The label box leaves 20 units at each side of the node for the pins, scaled like the box.
    const double width = (kGraphNodeWidth - 2 * 20) * scale;
    // Without this, cut text that fits would be shown as if it were complete; the added ellipsis
    // may itself push it over the width, and elidedText below then trims it.
    if (cut && metrics.horizontalAdvance(line) <= width) {
        // Everything up to the cut fits: the rest is elided all the same.
        line += QChar(0x2026);
    }
    return metrics.elidedText(line, Qt::ElideRight, width);
}

QString elidedNodeCaption(GraphNodeType type, double scale) {
    // Bold 9-point caption in capitals, elided to the node width minus 30 units for the header's
    // icon and margins.
    const QFontMetricsF metrics(scaledFont(9 * scale, QFont::Bold));
    return metrics.elidedText(graphNodeTypeCaption(type).toUpper(), Qt::ElideRight,
                              (kGraphNodeWidth - 30) * scale);
}

QStaticText preparedText(const QString& text, const QFont& font, const QTransform& matrix) {
    QStaticText prepared;
    prepared.setTextFormat(Qt::PlainText);
    // Layout and glyphs are cached once here and reused for every frame at this scale; the matrix
    // passed in must match the painter's transform apart from translation.
    prepared.setPerformanceHint(QStaticText::AggressiveCaching);
    prepared.setText(text);
    prepared.prepare(matrix, font);
    return prepared;
}

// Elided for the zoom's target scale, not per frame of the box animation:
// text and box grow together, so what fits at the end fits on the way. Laid
// out once per scale too, for the frames drawn at it.
const GraphPainter::ElidedTexts& GraphPainter::elided(const GraphNode& node, qsizetype index,
                                                      double scale,
                                                      const QTransform& matrix) const {
    ElidedTexts& texts = elided_[index];  // made at its first frame
    // Rebuilt only when the target scale changes, so panning or redrawing at one zoom reuses every
    // node's laid-out texts.
    if (texts.scale != scale) {
        texts.scale = scale;
        texts.caption = elidedNodeCaption(node.type(), scale);
        texts.label = elidedNodeLabel(node.label(), scale);
        texts.icon =
            preparedText(graphNodeTypeIcon(node.type()), materialIconFont(12 * scale), matrix);
        texts.captionText = preparedText(texts.caption, scaledFont(9 * scale, QFont::Bold), matrix);
        texts.labelText = preparedText(texts.label, scaledFont(10 * scale), matrix);
    }
    return texts;
}

namespace {

// Draws `text` in `rect` as drawText would with the flags: centred, or at the
// left and centred vertically.
void drawPrepared(QPainter& painter, const QRectF& rect, const QStaticText& text, bool centred) {
    const QSizeF size = text.size();
    // A QStaticText is drawn from its top-left corner, so the centring that drawText flags would
    // do is done by hand from its measured size.
    const double x = centred ? rect.center().x() - size.width() / 2 : rect.left();
    painter.drawStaticText(QPointF(x, rect.center().y() - size.height() / 2), text);
}

}  // namespace

void GraphPainter::paintNodes(QPainter& painter, const LineageGraphData& data, const View& view,
                              const QRectF& visible) const {
    const GraphColors& colors = graphColors(view.isDarkMode);
    const QList<GraphNode>& nodes = data.nodes();
    // Boxes, fonts and radii use boxScale, the animated value, while their positions come from
    // view.scale through boxOf.
    const double s = view.boxScale;
    const QFont captionFont = scaledFont(9 * s, QFont::Bold);
    const QFont labelFont = scaledFont(10 * s);
    const QFont iconFont = materialIconFont(12 * s);
    const QColor accent = QColor::fromRgba(ACCENT);
    // Between two zoom steps the boxes animate: texts laid out for the end
    // scale are drawn only once the boxes are there.
    const bool settled = view.boxScale == view.scale;
    QTransform matrix = painter.combinedTransform();
    // Keeps the scale and shear of the painter's transform but zeroes its translation (m31, m32),
    // so a static text stays valid however the frame is offset.
    matrix.setMatrix(matrix.m11(), matrix.m12(), matrix.m13(), matrix.m21(), matrix.m22(),
                     matrix.m23(), 0, 0, matrix.m33());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const GraphNode& node = nodes[i];
        const QRectF box = boxOf(node, view);
        // Six units of slack keep the selection glow (4 units) and the shadow (2 units) of a box
        // just outside the view.
        if (!box.adjusted(-6, -6, 6, 6).intersects(visible)) {
            continue;
        }
        const bool selected = view.selectedNodeId && *view.selectedNodeId == node.id();
        const QColor typeColor = graphNodeTypeColor(node.type());
        const double radius = 4 * s;

        painter.setPen(Qt::NoPen);
        if (selected) {
            painter.setBrush(withAlpha(accent, 60));
            // The selection glow is a translucent accent box four units larger on every side,
            // drawn under the shadow and the box.
            painter.drawRoundedRect(box.adjusted(-4, -4, 4, 4), radius + 4, radius + 4);
        }
        // Corners under a pixel look square, and square boxes cost less.
        const bool rounded = radius >= 1;
        const auto drawBox = [&painter, rounded, radius](const QRectF& r) {
            if (rounded) {
                painter.drawRoundedRect(r, radius, radius);
            } else {
                painter.drawRect(r);
            }
        };
        painter.setBrush(colors.shadow);
        // The shadow is the box shape shifted two units down and drawn first, so only its lower
        // edge shows below the box.
        drawBox(box.translated(0, 2));

        painter.setBrush(colors.nodeFill);
        painter.setPen(selected ? QPen(accent, 2) : QPen(colors.nodeBorder, 1));
        drawBox(box);

        // The header band, its top corners rounded like the box.
        const QRectF header(box.topLeft(), QSizeF(box.width(), HEADER_HEIGHT * s));
        painter.setPen(Qt::NoPen);
        painter.setBrush(typeColor);
        if (rounded) {
            painter.drawRoundedRect(header, radius, radius);
            // The header is drawn rounded, then its lower half is drawn again as a plain
            // rectangle, so only its top corners stay round and it meets the body squarely.
            painter.drawRect(header.adjusted(0, header.height() / 2, 0, 0));
        } else {
            painter.drawRect(header);
        }

        // Texts are fetched for view.scale, the zoom's target, even in animation frames, so at
        // most one rebuild happens per zoom step.
        const ElidedTexts& texts = elided(node, i, view.scale, matrix);
        const QRectF iconBox(header.left() + 4 * s, header.top(), 14 * s, header.height());
        const QRectF captionBox(iconBox.right() + 2 * s, header.top(),
                                box.right() - iconBox.right() - 6 * s, header.height());
        painter.setPen(Qt::white);
        painter.setFont(iconFont);
        if (settled) {
            drawPrepared(painter, iconBox, texts.icon, true);
        } else {
            painter.drawText(iconBox, Qt::AlignCenter, graphNodeTypeIcon(node.type()));
        }
        painter.setFont(captionFont);
        if (settled) {
            drawPrepared(painter, captionBox, texts.captionText, false);
        } else {
            painter.drawText(captionBox, Qt::AlignVCenter | Qt::AlignLeft, texts.caption);
        }

        const QRectF body(box.left(), header.bottom(), box.width(), box.bottom() - header.bottom());
        for (const double pinX : {LEFT_PIN_X, RIGHT_PIN_X}) {
            // Pin circles sit four units inward from their x: at scale 1 the left one is centred
            // 12 units from the box's left edge and the right one 148.
            const QPointF centre(box.left() + pinX * s + (pinX == LEFT_PIN_X ? 4 : -4) * s,
                                 box.top() + PIN_Y * s);
            // A pin under two pixels shows as its dot only.
            if (PIN_DIAMETER * s >= 2) {
                painter.setBrush(withAlpha(typeColor, 77));
                painter.setPen(QPen(typeColor, 1.5 * s));
                painter.drawEllipse(centre, PIN_DIAMETER / 2 * s, PIN_DIAMETER / 2 * s);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(typeColor);
            painter.drawEllipse(centre, PIN_DOT / 2 * s, PIN_DOT / 2 * s);
        }
        painter.setFont(labelFont);
        painter.setPen(colors.label);
        const QRectF labelBox = body.adjusted(20 * s, 0, -20 * s, 0);
        if (settled) {
            drawPrepared(painter, labelBox, texts.labelText, true);
        } else {
            painter.drawText(labelBox, Qt::AlignCenter, texts.label);
        }
    }
}

namespace {

// The legend's box at the text size in effect, without its place.
QSizeF legendSize() {
    // Must measure with the same fonts, row height and padding as paintLegend, since legendRect
    // and openArea rely on this size matching the drawn legend.
    const QFontMetricsF titleMetrics(scaledFont(11, QFont::DemiBold));
    const QFontMetricsF rowMetrics(scaledFont(10));
    const double rowHeight = std::max(16.0, rowMetrics.height() + 4);
    double textWidth = titleMetrics.horizontalAdvance(QStringLiteral("Node Types"));
    for (const GraphNodeType type : kGraphNodeTypes) {
        textWidth =
            std::max(textWidth, 12 + 6 + rowMetrics.horizontalAdvance(graphNodeTypeCaption(type)));
    }
    // Width is the widest of the title and the rows (swatch 12 plus gap 6 plus caption), with 12
    // units of padding on each side; height adds 10 above the title, 6 below it, one row per type
    // and 8 at the bottom.
    return {textWidth + 24,
            10 + titleMetrics.height() + 6 + rowHeight * kGraphNodeTypes.size() + 8};
}

}  // namespace

void GraphPainter::paintLegend(QPainter& painter, const View& view, QSizeF size) const {
    const QuovexColors& palette = view.isDarkMode ? darkColors : lightColors;
    const QFont titleFont = scaledFont(11, QFont::DemiBold);
    const QFont rowFont = scaledFont(10);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF rowMetrics(rowFont);
    const double rowHeight = std::max(16.0, rowMetrics.height() + 4);
    const QSizeF box = legendSize();
    const double textWidth = box.width() - 24;
    // The legend sits LEGEND_MARGIN from the left and bottom edges in widget units; it is not
    // scaled or panned with the graph.
    const QRectF legend(QPointF(LEGEND_MARGIN, size.height() - LEGEND_MARGIN - box.height()), box);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(withAlpha(palette.surface, 230));
    painter.drawRoundedRect(legend, 8, 8);
    painter.setFont(titleFont);
    painter.setPen(palette.textPrimary);
    painter.drawText(
        QRectF(legend.left() + 12, legend.top() + 10, textWidth, titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Node Types"));
    painter.setFont(rowFont);
    // Rows start below the title at the same 10 and 6 unit offsets that legendSize counts.
    double y = legend.top() + 10 + titleMetrics.height() + 6;
    for (const GraphNodeType type : kGraphNodeTypes) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(graphNodeTypeColor(type));
        painter.drawRoundedRect(QRectF(legend.left() + 12, y + (rowHeight - 12) / 2, 12, 12), 2, 2);
        painter.setPen(palette.textSecondary);
        painter.drawText(QRectF(legend.left() + 30, y, textWidth - 18, rowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, graphNodeTypeCaption(type));
        y += rowHeight;
    }

    // int() truncates, so a scale of 1.728 reads 172 % and 0.36 reads 36 %.
    const QString zoom = QString::number(int(view.scale * 100)) + QLatin1Char('%');
    const QFont zoomFont = scaledFont(12, QFont::Medium);
    const QFontMetricsF zoomMetrics(zoomFont);
    const QSizeF pill(zoomMetrics.horizontalAdvance(zoom) + 20, zoomMetrics.height() + 10);
    // The zoom pill is 12 units from the bottom-right corner, to the right of the legend along the
    // bottom.
    const QRectF zoomBox(
        QPointF(size.width() - 12 - pill.width(), size.height() - 12 - pill.height()), pill);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(withAlpha(palette.surface, 230));
    painter.drawRoundedRect(zoomBox, 6, 6);
    painter.setFont(zoomFont);
    painter.setPen(palette.textPrimary);
    painter.drawText(zoomBox, Qt::AlignCenter, zoom);
}

std::optional<qsizetype> GraphPainter::nodeAt(const LineageGraphData& data, const View& view,
                                              QPointF point) const {
    const QList<GraphNode>& nodes = data.nodes();
    // Searches from the last node, which paintNodes draws last and so on top, so overlapping boxes
    // hit the one the user sees.
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        if (boxOf(nodes[i], view).contains(point)) {
            return i;
        }
    }
    return std::nullopt;
}

void paintFrame(const GraphPainter& painter, const LineageGraphData& data,
                const GraphPainter::View& view, QSizeF size, QImage& frame,
                const EdgeLayer* layer) {
    // The lambda captures by reference, which holds only because this function waits on the
    // semaphore before its locals go away.
    const auto paint = [&] {
        QPainter p(&frame);
        if (layer) {
            painter.paintLayered(p, data, view, size, *layer);
        } else {
            painter.paint(p, data, view, size);
        }
    };
    // Qt's raster engine hands every tall shape (a long curve, a grid line)
    // to the global pool in parts and waits for them, unless it already runs
    // on that pool: on a busy machine those waits cost far more than the
    // drawing. So the frame is drawn whole on one pool thread while this one
    // waits, or here when the pool has no thread free.
    QSemaphore done;
    if (QThreadPool::globalInstance()->tryStart([&] {
            paint();
            done.release();
        })) {
        done.acquire();
    } else {
        paint();
    }
}

PreparedGraph prepareGraph(LineageGraphData data) {
    // autoLayoutNodes runs first because prepare resolves indices into the laid-out list that is
    // kept; both are done here so the result can be built off the UI thread.
    PreparedGraph prepared{autoLayoutNodes(data), GraphPainter()};
    prepared.painter.prepare(prepared.data);
    return prepared;
}

void releaseGraph(PreparedGraph graph) {
    // Graphs below kLargeGraph nodes and edges combined are destroyed right here when graph goes
    // out of scope.
    if (graph.data.nodes().size() + graph.data.edges().size() < kLargeGraph) {
        return;
    }
    // Moved into a shared pointer so the data's destruction happens when the pool task drops it.
    releaseInBackground(std::make_shared<PreparedGraph>(std::move(graph)));
}

void releaseInBackground(std::shared_ptr<void> held) {
    QThreadPool* decoder = sdk::detail::largeAnswerDecoder();
    if (!decoder) {
        // With no pool, held is released as this function returns, on the calling thread.
        return;  // the program is ending
    }
    // The lambda owns the only reference handed in; held.reset() destroys the graph on the pool
    // thread unless another owner of it still exists.
    decoder->start([held = std::move(held)]() mutable {
        held.reset();
        sdk::detail::returnFreedMemory();
    });
}

// ---------------------------------------------------------------------------

LineageGraphWidget::LineageGraphWidget(LineageGraphData graphData,
                                       std::function<void(const GraphNode&)> onNodeTap,
                                       QWidget* parent)
    : LineageGraphWidget(prepareGraph(std::move(graphData)), std::move(onNodeTap), parent) {}

LineageGraphWidget::LineageGraphWidget(PreparedGraph prepared,
                                       std::function<void(const GraphNode&)> onNodeTap,
                                       QWidget* parent)
    : QWidget(parent),
      onNodeTap_(std::move(onNodeTap)),
      _graphData(std::move(prepared.data)),
      painter_(std::move(prepared.painter)) {
    // Every pixel is covered by the frame image, so Qt need not clear the widget before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::NoFocus);
    grabGesture(Qt::PinchGesture);
    // The box animation runs boxScale_ from its current value to the new scale in
    // BOX_ANIMATION_MS, repainting on each step.
    boxAnimation_ = new QVariantAnimation(this);
    boxAnimation_->setDuration(BOX_ANIMATION_MS);
    connect(boxAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        boxScale_ = value.toDouble();
        repaintIfChanged();
    });
    // Each button shows an icon name as its text, which restyleButtons renders through the
    // Material icon font; the buttons take no focus so keyboard focus stays where it is.
    const auto makeButton = [this](const char* icon, const char* tip,
                                   void (LineageGraphWidget::*act)()) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromLatin1(icon));
        button->setToolTip(QString::fromLatin1(tip));
        button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, act);
        return button;
    };
    zoomInButton_ = makeButton("add", "Zoom in", &LineageGraphWidget::zoomIn);
    zoomOutButton_ = makeButton("remove", "Zoom out", &LineageGraphWidget::zoomOut);
    fitButton_ = makeButton("fit_screen", "Fit to view", &LineageGraphWidget::fitToView);
    resetButton_ = makeButton("center_focus_strong", "Reset view", &LineageGraphWidget::resetView);
    restyleButtons();
    // An appearance change clears painted_ so repaintIfChanged and the next paint cannot treat the
    // old colours as current.
    watchAppearance(this, [this] {
        restyleButtons();
        painted_.reset();
        update();
    });
}

LineageGraphWidget::~LineageGraphWidget() {
    // Stops any running layer job before the graph is handed away; the job holds its own copy of
    // the graph data and edges.
    dropLayers();
    releaseGraph({std::move(_graphData), std::move(painter_)});
}

bool LineageGraphWidget::layerMatches(const EdgeLayer& layer,
                                      const GraphPainter::View& view) const {
    // Scale, selection and dark mode change the edges' shape or colour, so any difference makes
    // the layer unusable; a changed generation is tolerated only while a node is being dragged.
    return layer.view.scale == view.scale && layer.view.selectedNodeId == view.selectedNodeId &&
           layer.view.isDarkMode == view.isDarkMode &&
           (layer.generation == generation_ || _draggingNodeId);
}

bool LineageGraphWidget::layerFits(const EdgeLayer& layer, const GraphPainter::View& view) const {
    // Fitting is stricter than matching: the generation must be current too, so a layer drawn
    // before a drag ends is replaced once the drag is over.
    if (!layerMatches(layer, view) || layer.generation != generation_) {
        return false;
    }
    // Moved by whole device pixels, a layer is the picture drawn in place.
    const QPointF shift = (view.offset - layer.view.offset) * devicePixelRatioF();
    // A fractional device-pixel shift would resample the layer and blur it; the layer must also
    // cover the whole widget after the shift.
    const bool whole = shift.x() == std::round(shift.x()) && shift.y() == std::round(shift.y());
    return whole && layer.area.translated(view.offset - layer.view.offset).contains(rect());
}

void LineageGraphWidget::dropLayers() {
    if (layerJob_) {
        *layerJob_->stop = true;
        layerJob_.reset();
    }
    layer_.reset();
}

void LineageGraphWidget::requestLayer(const GraphPainter::View& view) {
    if (layer_ && layerFits(*layer_, view)) {
        return;
    }
    if (layerJob_) {
        // A job already drawing a fitting layer is left running rather than restarted.
        if (layerFits(layerJob_->planned, view)) {
            return;
        }
        *layerJob_->stop = true;
    }
    const QRectF shown = rect();
    // A quarter of the view added on each side: an 800 by 600 widget gets the area (-200, -150,
    // 1200 by 900), so pans of up to 200 by 150 reuse the layer.
    const QRectF area = shown.adjusted(-shown.width() / 4, -shown.height() / 4, shown.width() / 4,
                                       shown.height() / 4);
    auto stop = std::make_shared<std::atomic_bool>(false);
    layerJob_ = LayerJob{EdgeLayer{{}, view, area, generation_}, stop};
    const qreal ratio = devicePixelRatioF();
    // The task copies the edges and graph data, so later changes in the widget cannot race with
    // it; QPointer lets the result notice a destroyed widget.
    QThreadPool::globalInstance()->start([self = QPointer<LineageGraphWidget>(this),
                                          edges = painter_.edgesOnly(), data = _graphData,
                                          planned = layerJob_->planned, ratio, stop]() mutable {
        EdgeLayer layer = std::move(planned);
        layer.image =
            QImage((layer.area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.image.setDevicePixelRatio(ratio);
        edges.paintEdgeLayer(layer, data, stop.get());
        // A stopped job neither posts nor keeps its image.
        if (*stop) {
            return;
        }
        // Queued to the application object, so the result is applied on the UI thread whatever
        // pool thread drew it.
        QMetaObject::invokeMethod(
            qApp,
            [self = std::move(self), layer = std::move(layer), stop]() mutable {
                // The flag is checked again here, since a newer request may have stopped this job
                // after it finished drawing.
                if (!self || *stop) {
                    return;
                }
                self->layerJob_.reset();
                self->layer_ = std::move(layer);
                self->update();
            },
            Qt::QueuedConnection);
    });
}

void LineageGraphWidget::setGraphData(LineageGraphData graphData) {
    _graphData = std::move(graphData);
    _autoLayoutNodes();
}

void LineageGraphWidget::_autoLayoutNodes() {
    _graphData = autoLayoutNodes(_graphData);
    // The node list may have changed entirely, so edges are resolved again and every cached
    // picture is thrown away.
    painter_.prepare(_graphData);
    dropLayers();
    painted_.reset();
    update();
}

QString LineageGraphWidget::zoomLabel() const {
    return QString::number(int(_scale * 100)) + QLatin1Char('%');
}

std::optional<QRectF> LineageGraphWidget::nodeRect(const QString& id) const {
    // Searches the list from the first node, returning the first box with this id at the current
    // view.
    for (const GraphNode& node : _graphData.nodes()) {
        if (node.id() == id) {
            return boxOf(node, currentView());
        }
    }
    return std::nullopt;
}

GraphPainter::View LineageGraphWidget::currentView() const {
    return {_selectedNodeId, _offset, _scale, boxScale_, QuovexTheme::isDarkMode(this)};
}

void LineageGraphWidget::repaintIfChanged() {
    // Repaints only when the view differs from the last painted one, so repeated calls for an
    // unchanged view cost nothing.
    if (!painted_ || !(*painted_ == currentView())) {
        update();
    }
}

void LineageGraphWidget::animateBoxesTo(double scale) {
    boxAnimation_->stop();
    // A hidden widget, or one already at this scale, takes the new scale at once without
    // animating.
    if (!isVisible() || boxScale_ == scale) {
        boxScale_ = scale;
        return;
    }
    // Starts from the current box scale, which may be mid-way through an earlier animation, so
    // consecutive zoom steps continue smoothly.
    boxAnimation_->setStartValue(boxScale_);
    boxAnimation_->setEndValue(scale);
    boxAnimation_->start();
}

void LineageGraphWidget::setScaleAbout(double scale, std::optional<QPointF> focalPoint) {
    // Any explicit zoom ends centring on a node, so resizes no longer pull the view back to it.
    centred_.reset();
    const double old = _scale;
    _scale = scale;
    if (focalPoint) {
        // Keeps the graph point under the focal point fixed: at focal point (400, 300), offset (0,
        // 0) and scale 1 going to 2, the offset becomes (-400, -300), and graph point (400, 300)
        // still maps to (400, 300).
        _offset = *focalPoint - (*focalPoint - _offset) * (scale / old);
    }
    animateBoxesTo(_scale);
    repaintIfChanged();
}

void LineageGraphWidget::centreOn(const QString& id) {
    // The id is kept so that every later resize centres the node again, until a pan or a zoom
    // clears it.
    centred_ = id;
    applyCentring();
}

QRectF LineageGraphWidget::legendRect() const {
    const QSizeF box = legendSize();
    return {QPointF(LEGEND_MARGIN, height() - LEGEND_MARGIN - box.height()), box};
}

QRectF LineageGraphWidget::openArea() const {
    // Left of the buttons' column and above the legend, which lies along the
    // bottom; the whole view when that leaves no room.
    const double right = width() - 2 * BUTTON_MARGIN - BUTTON_SIZE;
    // LEGEND_MARGIN is taken off again above the legend's top, so the open area ends one margin
    // above it.
    const double bottom = legendRect().top() - LEGEND_MARGIN;
    const QRectF area(0, 0, right, bottom);
    // Falls back to the whole widget when the open area is too small for one node box at the
    // current scale.
    return area.width() >= kGraphNodeWidth * _scale && area.height() >= kGraphNodeHeight * _scale
               ? area
               : QRectF(rect());
}

void LineageGraphWidget::applyCentring() {
    if (!centred_) {
        return;
    }
    // An id that no node has leaves the view as it is, and centred_ stays set.
    for (const GraphNode& node : _graphData.nodes()) {
        if (node.id() == *centred_) {
            // The node's centre in graph units, mapped to the open area's centre at the current
            // scale.
            const QPointF middle = node.position() + QPointF(kGraphNodeWidth, kGraphNodeHeight) / 2;
            _offset = openArea().center() - middle * _scale;
            repaintIfChanged();
            return;
        }
    }
}

void LineageGraphWidget::zoomIn() {
    setScaleAbout(std::clamp(_scale * ZOOM_STEP, MIN_SCALE, MAX_SCALE), std::nullopt);
}

void LineageGraphWidget::zoomOut() {
    setScaleAbout(std::clamp(_scale / ZOOM_STEP, MIN_SCALE, MAX_SCALE), std::nullopt);
}

void LineageGraphWidget::resetView() {
    _offset = QPointF(0, 0);
    setScaleAbout(1.0, std::nullopt);
}

void LineageGraphWidget::fitToView() {
    const QList<GraphNode>& nodes = _graphData.nodes();
    if (nodes.isEmpty()) {
        return;
    }
    // Starts from the first node's box so the bounds are valid without sentinel values.
    double minX = nodes.first().position().x();
    double minY = nodes.first().position().y();
    double maxX = minX + kGraphNodeWidth;
    double maxY = minY + kGraphNodeHeight;
    for (const GraphNode& node : nodes) {
        const QPointF p = node.position();
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x() + kGraphNodeWidth);
        maxY = std::max(maxY, p.y() + kGraphNodeHeight);
    }
    // Before the widget has been sized or shown its size is not meaningful, so an 800 by 600 view
    // is assumed.
    const bool laidOut = testAttribute(Qt::WA_Resized) || isVisible();
    const double w = laidOut ? width() : 800;
    const double h = laidOut ? height() : 600;
    // FIT_MARGIN is added to both spans: bounds 1800 by 400 in an 800 by 600 view give min(800 /
    // 2000, 600 / 600) = 0.4, then clamped to [MIN_SCALE, MAX_FIT_SCALE].
    const double scale =
        std::clamp(std::min(w / (maxX - minX + FIT_MARGIN), h / (maxY - minY + FIT_MARGIN)),
                   MIN_SCALE, MAX_FIT_SCALE);
    // Offset puts the centre of the bounds at the centre of the view at the chosen scale.
    _offset = QPointF(w / 2 - (minX + (maxX - minX) / 2) * scale,
                      h / 2 - (minY + (maxY - minY) / 2) * scale);
    setScaleAbout(scale, std::nullopt);
}

void LineageGraphWidget::moveNode(const QString& id, QPointF delta) {
    QList<GraphNode> nodes = _graphData.nodes();
    // Drop the working copy's hold first, so the list is not copied per move.
    _graphData = _graphData.copyWith({});
    for (GraphNode& node : nodes) {
        if (node.id() == id) {
            // Screen pixels are divided by the scale: a 10-pixel drag at scale 2 moves the node 5
            // graph units; only the first node with this id moves.
            node = node.copyWith(node.position() + delta / _scale);
            break;
        }
    }
    // Node order is unchanged, so the painter's resolved edge indices stay valid and prepare is
    // not needed.
    _graphData = _graphData.copyWith(std::move(nodes));
    // The layer stays until the drag ends, its edges where they were.
    ++generation_;
    update();
}

bool LineageGraphWidget::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
            case Qt::BeginNativeGesture:
            case Qt::EndNativeGesture:
                // Starting or ending a gesture forgets the last pan point, so the next mouse move
                // does not jump the view.
                _lastFocalPoint.reset();
                break;
            case Qt::ZoomNativeGesture:
                if (!_draggingNodeId) {
                    // Each event carries its own step, so steps multiply once.
                    const double step = 1.0 + gesture->value();
                    if (step != 1.0) {
                        setScaleAbout(std::clamp(_scale * step, MIN_SCALE, MAX_SCALE),
                                      gesture->position());
                    }
                }
                break;
            default:
                break;
        }
        // Every native gesture is consumed here, including ones that did nothing.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void LineageGraphWidget::paintEvent(QPaintEvent*) {
    const GraphPainter::View view = currentView();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The frame image is recreated only when the widget's device-pixel size changes; otherwise it
    // is reused and painted over fully.
    if (frame_.size() != pixels) {
        frame_ = QImage(pixels, QImage::Format_RGB32);
        frame_.setDevicePixelRatio(ratio);
    }
    // An empty layer with a null image: paintLayered then draws no edges at all until a fitting
    // layer arrives.
    static const EdgeLayer kNoEdges;
    const bool layered = painter_.drawnEdgeCount() >= kPanLayerFromEdges;
    const EdgeLayer* layer = nullptr;
    if (layered) {
        // A stale layer, one of another scale, selection or theme, is never drawn; the frame shows
        // no edges instead.
        layer = layer_ && layerMatches(*layer_, view) ? &*layer_ : &kNoEdges;
    }
    paintFrame(painter_, _graphData, view, size(), frame_, layer);
    QPainter painter(this);
    painter.drawImage(0, 0, frame_);
    // Recorded after the frame is drawn, so repaintIfChanged skips views identical to this one.
    painted_ = view;
    // No layer is requested during a node drag; the release forces a repaint, which requests a
    // fresh one.
    if (layered && !_draggingNodeId) {
        requestLayer(view);
    }
}

void LineageGraphWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF at = event->position();
    // A press on a node only records it; whether it becomes a tap or a drag is decided by how far
    // the mouse moves.
    if (const auto hit = painter_.nodeAt(_graphData, currentView(), at)) {
        pressedNodeId_ = _graphData.nodes()[*hit].id();
        pressPosition_ = at;
        lastDragPosition_ = at;
    } else if (!_draggingNodeId) {
        // A press on empty space starts a pan from this point, unless a node drag is still going
        // on.
        panning_ = true;
        _lastFocalPoint = at;
    }
}

void LineageGraphWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // A drag starts only once the mouse has moved the platform's drag distance, measured as
    // Manhattan length, from the press.
    if (pressedNodeId_ && !_draggingNodeId &&
        (at - pressPosition_).manhattanLength() >= QApplication::startDragDistance()) {
        _draggingNodeId = pressedNodeId_;
    }
    if (_draggingNodeId) {
        // Each move passes the change since the last move, so the node follows the mouse without
        // drifting.
        moveNode(*_draggingNodeId, at - lastDragPosition_);
        lastDragPosition_ = at;
        return;
    }
    if (panning_) {
        // Without a last point there is nothing to move by; this point becomes the start of the
        // next step.
        if (_lastFocalPoint) {
            centred_.reset();
            _offset += at - *_lastFocalPoint;
        }
        _lastFocalPoint = at;
        repaintIfChanged();
    }
}

void LineageGraphWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A press that turned into a drag is not a tap.
    const std::optional<QString> tapped = _draggingNodeId ? std::nullopt : pressedNodeId_;
    pressedNodeId_.reset();
    _draggingNodeId.reset();
    panning_ = false;
    _lastFocalPoint.reset();
    // The pan or drag is over: the picture at rest may need another layer.
    if (painter_.drawnEdgeCount() >= kPanLayerFromEdges) {
        painted_.reset();
        update();
    }
    if (!tapped) {
        return;
    }
    // The node is looked up again by id, since its index may differ after a drag; an id no longer
    // present does nothing.
    for (const GraphNode& node : _graphData.nodes()) {
        if (node.id() == *tapped) {
            _selectedNodeId = node.id();
            repaintIfChanged();
            // The callback gets a value copy, which stays valid even if it replaces this widget's
            // graph data.
            const GraphNode copy = node;
            if (onNodeTap_) {
                onNodeTap_(copy);
            }
            return;
        }
    }
}

void LineageGraphWidget::wheelEvent(QWheelEvent* event) {
    event->accept();
    // A sideways swipe has no vertical part and zooms nothing.
    if (event->angleDelta().y() == 0 && event->pixelDelta().y() == 0) {
        return;
    }
    // Direction comes from ZoomGestureHandler's y delta, while the amount comes from the angle
    // delta only.
    const bool scrollsDown = ZoomGestureHandler::scrollDeltaY(*event) > 0;
    // Small trackpad deltas add up to whole steps.
    wheelAngle_ += std::abs(event->angleDelta().y()) * (scrollsDown ? 1 : -1);
    while (std::abs(wheelAngle_) >= ANGLE_PER_WHEEL_STEP) {
        const bool down = wheelAngle_ > 0;
        // Each step takes 120 off the sum, so a large delta of 360 gives three zoom steps in one
        // event, each about the cursor.
        wheelAngle_ += down ? -ANGLE_PER_WHEEL_STEP : ANGLE_PER_WHEEL_STEP;
        const double factor = down ? WHEEL_ZOOM_OUT : WHEEL_ZOOM_IN;
        setScaleAbout(std::clamp(_scale * factor, MIN_SCALE, MAX_SCALE), event->position());
    }
}

void LineageGraphWidget::resizeEvent(QResizeEvent*) {
    // The buttons follow the right edge, and centring is redone because the open area's centre
    // moves with the size.
    placeButtons();
    applyCentring();
}

void LineageGraphWidget::hideEvent(QHideEvent*) {
    // Painted again when shown.
    dropLayers();
}

void LineageGraphWidget::placeButtons() {
    // Buttons stack down the right edge: at tops 12, 48, 84 and 120 for the four of them.
    int y = BUTTON_MARGIN;
    for (QToolButton* button : {zoomInButton_, zoomOutButton_, fitButton_, resetButton_}) {
        button->move(width() - BUTTON_MARGIN - BUTTON_SIZE, y);
        y += BUTTON_SIZE + BUTTON_GAP;
    }
}

void LineageGraphWidget::restyleButtons() {
    const QuovexColors& colors = QuovexTheme::of(this);
    // Colours come from the current theme; the constructor and every appearance change call this
    // again.
    const QString sheet = QStringLiteral(
                              "QToolButton { border: 1px solid %1; border-radius: 6px;"
                              " background: %2; color: %3; }"
                              "QToolButton:hover { background: %4; }")
                              .arg(cssColor(colors.border), cssColor(colors.surface),
                                   cssColor(colors.textPrimary), cssColor(colors.surfaceAlt3));
    for (QToolButton* button : {zoomInButton_, zoomOutButton_, fitButton_, resetButton_}) {
        button->setFont(materialIconFont(20));
        button->setStyleSheet(sheet);
    }
}

}  // namespace quovex::app
