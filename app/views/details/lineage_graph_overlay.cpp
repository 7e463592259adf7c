/*
 * Shows a lineage graph in a rounded box over the whole window, dimmed around it by a barrier. The
 * box holds a header, the graph widget and, for the selected node, a property panel listing its
 * connections and metadata. prepareLineage indexes nodes by id and edges by each end. The overlay
 * and every panel's connection model share that index by pointer, each with its own copy of the
 * graph data. Selecting a node in the graph or in the connections list, the properties toggle and
 * the panel's close all go through rebuildPanel, which replaces the panel. Closing runs onClose_,
 * reached from the close button, a left click outside the box, or Escape caught by an
 * application-wide event filter.
 */
#include "app/views/details/lineage_graph_overlay.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/theme/appearance_watch.h"
#include "app/theme/css_color.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/plain_text_views.h"
#include "app/views/common/window_overlay.h"
#include "app/views/details/lineage_graph_widget.h"

namespace quovex::app {

namespace {

constexpr int BARRIER_ALPHA = 222;  // black at 87 %
constexpr int BOX_RADIUS = 12;
constexpr int HEADER_HEIGHT = 48;
constexpr double PANEL_SHARE = 0.28;
constexpr int PANEL_MIN = 280;
constexpr int PANEL_MAX = 400;
constexpr int PANEL_PADDING = 16;
constexpr int METADATA_KEY_WIDTH = 80;
constexpr int EDGE_ROW_HEIGHT = 46;
constexpr int EDGE_ROW_GAP = 4;
constexpr int CAPTION_ROW_HEIGHT = 22;
constexpr int SECTION_GAP_ROW = 10;
constexpr QRgb ACCENT = 0xFF6B4EFF;

// The box in the palette's background colour, its corners rounded.
class OverlayBox : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // The half-pixel inset puts the one-pixel border on pixel centres, so antialiasing draws it
    // sharp and no half of it is clipped at the edges.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QuovexColors& colors = QuovexTheme::of(this);
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.background);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BOX_RADIUS,
                                BOX_RADIUS);
    }
    void resizeEvent(QResizeEvent*) override {
        // The graph's own square corners would show past the rounded ones.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), BOX_RADIUS, BOX_RADIUS);
        // The mask is in widget coordinates, so it is made again at every size.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    // Presses inside the box stop here instead of travelling on to the overlay behind it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// A strip with a line along one side.
class BorderedStrip : public QWidget {
  public:
    BorderedStrip(Qt::Edge edge, QWidget* parent = nullptr) : QWidget(parent), edge_(edge) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QuovexColors& colors = QuovexTheme::of(this);
        painter.setPen(QPen(colors.border, 1));
        if (edge_ == Qt::BottomEdge) {
            // A bottom line sits on the last pixel row, inside the widget. Any edge other than the
            // bottom gets a line down the left side.
            painter.drawLine(0, height() - 1, width(), height() - 1);
        } else {
            painter.drawLine(0, 0, 0, height());
        }
    }

  private:
    Qt::Edge edge_;
};

// The type's icon and its caption in upper case, white on the type's colour.
class TypeChip : public QWidget {
  public:
    explicit TypeChip(GraphNodeType type, QWidget* parent = nullptr)
        : QWidget(parent), type_(type) {
        // The size is taken from the font at construction. A caller that changes the font must set
        // the size again, as the property panel does.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // The width is the 14-pixel icon, a 4-pixel gap, the caption and 16 pixels of padding. For
        // example, a caption 40 pixels wide gives 74 by 22.
        return {14 + 4 + metrics.horizontalAdvance(caption()) + 16, 22};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(graphNodeTypeColor(type_));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        // The icon takes x 6 to 20, and the caption runs from x 24 to 4 pixels short of the right
        // edge.
        drawMaterialIcon(painter, QRectF(6, 0, 14, height()), graphNodeTypeIcon(type_), Qt::white,
                         14);
        painter.setFont(font());
        painter.setPen(Qt::white);
        painter.drawText(QRectF(24, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         caption());
    }

  private:
    QString caption() const { return graphNodeTypeCaption(type_).toUpper(); }
    GraphNodeType type_;
};

// Plain text format keeps a title from being read as rich text. The muted colour goes through the
// palette.
QLabel* sectionTitle(const QString& text, const QuovexColors& colors) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = scaledFont(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colors.textMuted);
    label->setPalette(p);
    return label;
}

QLabel* mutedText(const QString& text, const QuovexColors& colors) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(scaledFont(12));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colors.textMuted);
    label->setPalette(p);
    return label;
}

// One row of the connections list.
struct ConnectionRow {
    // A caption heads a direction group, a gap separates the incoming group from the outgoing one,
    // and an edge is one connection.
    enum class Kind { caption, gap, edge };
    Kind kind = Kind::caption;
    QString caption;
    GraphEdgeType edgeType = GraphEdgeType::belongsTo;
    // For a caption, this says which group it heads. For an edge, it is true when the panel's node
    // is the edge's target.
    bool incoming = false;
    // The other end (a stand-in node for an id that no node has).
    std::optional<GraphNode> other;
};

// What the list holds of a row: the edge's place in the graph, its end
// node made only when the row is drawn or clicked.
struct ConnectionEntry {
    ConnectionRow::Kind kind = ConnectionRow::Kind::caption;
    bool incoming = false;
    // Index into the graph's edge list for edge rows; -1 for captions and gaps.
    qsizetype edge = -1;
};

// A flat list model over the entries. Each call to row() builds the full row from an entry, the
// graph copy and the shared id index, so per row the model stores only indices.
class ConnectionModel : public QAbstractListModel {
  public:
    ConnectionModel(std::vector<ConnectionEntry> entries, LineageGraphData data,
                    std::shared_ptr<const LineageConnections> connections,
                    QObject* parent = nullptr)
        : QAbstractListModel(parent),
          entries_(std::move(entries)),
          data_(std::move(data)),
          connections_(std::move(connections)) {}
    // Below kLargeGraph nodes and edges together, the members are destroyed here as usual. At or
    // above it, all three move into one shared Held handed to releaseInBackground.
    ~ConnectionModel() override {
        // The overlay lets go of its copies off this thread too: whichever
        // goes last destroys the graph.
        if (data_.nodes().size() + data_.edges().size() >= kLargeGraph) {
            releaseInBackground(std::make_shared<Held>(
                Held{std::move(entries_), std::move(data_), std::move(connections_)}));
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // Only the invisible root has children.
        return parent.isValid() ? 0 : int(entries_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) {
            return {};
        }
        const ConnectionRow r = row(index.row());
        // A gap row has neither an end node nor a caption, so it yields an empty string.
        return r.other ? r.other->label() : r.caption;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Captions and gaps get no flags, so only edge rows are enabled.
        if (!index.isValid() || entries_[size_t(index.row())].kind != ConnectionRow::Kind::edge) {
            return Qt::NoItemFlags;
        }
        return Qt::ItemIsEnabled;
    }
    // For an edge row, the other end is the edge's source when the row is incoming and its target
    // when outgoing. It is looked up through nodeFor each time the row is asked for.
    ConnectionRow row(int at) const {
        const ConnectionEntry& entry = entries_[size_t(at)];
        switch (entry.kind) {
            case ConnectionRow::Kind::caption:
                // The kind defaults to caption. The entry's direction picks the caption text.
                return {.caption = entry.incoming ? QStringLiteral("Incoming")
                                                  : QStringLiteral("Outgoing")};
            case ConnectionRow::Kind::gap:
                return {.kind = ConnectionRow::Kind::gap};
            case ConnectionRow::Kind::edge:
                break;
        }
        const GraphEdge& edge = data_.edges()[entry.edge];
        const QString& otherId = entry.incoming ? edge.sourceId() : edge.targetId();
        return {.kind = ConnectionRow::Kind::edge,
                .edgeType = edge.type(),
                .incoming = entry.incoming,
                .other = nodeFor(otherId)};
    }
    // The sum of every row's height. For example, one incoming edge and two outgoing ones give
    // caption 22, edge 50, gap 10, caption 22 and two edges of 50, which is 204 pixels.
    int contentHeight() const {
        int height = 0;
        for (const ConnectionEntry& e : entries_) {
            height += heightOf(e.kind);
        }
        return height;
    }
    static int heightOf(ConnectionRow::Kind kind) {
        switch (kind) {
            case ConnectionRow::Kind::caption:
                return CAPTION_ROW_HEIGHT;
            case ConnectionRow::Kind::gap:
                return SECTION_GAP_ROW;
            case ConnectionRow::Kind::edge:
                // An edge row includes the gap below its card, which paint() leaves unfilled.
                return EDGE_ROW_HEIGHT + EDGE_ROW_GAP;
        }
        // Reached only for a value outside the enumerators.
        return 0;
    }

  private:
    // An id not in the index, such as an edge end no node carries, gives a node labelled "Unknown"
    // of item type, so the row still draws and can be clicked.
    GraphNode nodeFor(const QString& id) const {
        if (const auto found = connections_->nodeById.constFind(id);
            found != connections_->nodeById.cend()) {
            return data_.nodes()[*found];
        }
        return GraphNode(
            {.id = id, .label = QStringLiteral("Unknown"), .type = GraphNodeType::item});
    }

    // Bundles the members so one shared object releases them together.
    struct Held {
        std::vector<ConnectionEntry> entries;
        LineageGraphData data;
        std::shared_ptr<const LineageConnections> connections;
    };

    std::vector<ConnectionEntry> entries_;
    LineageGraphData data_;
    std::shared_ptr<const LineageConnections> connections_;
};

class ConnectionDelegate : public QStyledItemDelegate {
  public:
    ConnectionDelegate(const ConnectionModel* model, QWidget* view)
        : QStyledItemDelegate(view), model_(model), view_(view) {}

    // Heights match heightOf, so the rows add up to the fixed height the list gives itself.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {0, ConnectionModel::heightOf(model_->row(index.row()).kind)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // An edge row is a rounded card: a direction arrow on the left, the label over the edge
        // type in the middle, and the other node's type icon on the right. Caption and gap rows
        // draw no card.
        const ConnectionRow row = model_->row(index.row());
        const QuovexColors& colors = QuovexTheme::of(view_);
        const QRectF r = option.rect;
        // The painter is shared with the view, so its font, pen and hints are put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row.kind == ConnectionRow::Kind::caption) {
            painter->setFont(scaledFont(11, QFont::Medium));
            painter->setPen(colors.textSecondary);
            painter->drawText(r.adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom,
                              row.caption);
        } else if (row.kind == ConnectionRow::Kind::edge && row.other) {
            const QRectF card = r.adjusted(0, 0, 0, -EDGE_ROW_GAP);
            // Hover state arrives because the list turns on mouse tracking.
            const bool hovered = option.state & QStyle::State_MouseOver;
            painter->setPen(Qt::NoPen);
            painter->setBrush(hovered ? colors.surfaceAlt3 : colors.cardBackground);
            painter->drawRoundedRect(card, 6, 6);
            const QColor edgeColor = graphEdgeTypeColor(row.edgeType);
            drawMaterialIcon(
                *painter, QRectF(card.left() + 6, card.top(), 20, card.height()),
                row.incoming ? QStringLiteral("arrow_back") : QStringLiteral("arrow_forward"),
                edgeColor, 16);
            // Text runs from 32 pixels in to 30 pixels short of the card's right edge, clear of
            // both icons, with 5 pixels above and below.
            const QRectF text(card.left() + 32, card.top() + 5, card.width() - 32 - 30,
                              card.height() - 10);
            const QFont labelFont = scaledFont(12, QFont::Medium);
            const QFontMetricsF metrics(labelFont);
            // The label is cut to 4096 units and its newlines are flattened before eliding, so the
            // one-line elide works on a bounded, single-line string.
            QString label = row.other->label().left(4096);
            label.replace(QLatin1Char('\n'), QLatin1Char(' '));
            painter->setFont(labelFont);
            painter->setPen(colors.textPrimary);
            painter->drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(label, Qt::ElideRight, text.width()));
            painter->setFont(scaledFont(10));
            painter->setPen(edgeColor);
            painter->drawText(
                QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                Qt::AlignLeft | Qt::AlignVCenter, graphEdgeTypeLabel(row.edgeType));
            const GraphNodeType type = row.other->type();
            drawMaterialIcon(*painter, QRectF(card.right() - 28, card.top(), 22, card.height()),
                             graphNodeTypeIcon(type), graphNodeTypeColor(type), 16);
        }
        painter->restore();
    }

  private:
    const ConnectionModel* model_;
    QWidget* view_;
};

// Rows painted by the delegate; as tall as all rows, so the panel's one
// scrolling column scrolls them, and only the rows in view are painted.
class ConnectionList : public QListView {
  public:
    ConnectionList(ConnectionModel* model, std::function<void(const GraphNode&)> onTap,
                   QWidget* parent = nullptr)
        : QListView(parent), model_(model) {
        // The list owns the model. The model, with its copy of the graph, goes when the list does.
        model_->setParent(this);
        setModel(model_);
        setItemDelegate(new ConnectionDelegate(model_, this));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        // Rows differ in height, so sizes cannot be taken as uniform. Batched mode lays the rows
        // out in steps.
        setUniformItemSizes(false);
        setLayoutMode(QListView::Batched);
        // A transparent viewport and base let the panel's background show through between the
        // cards.
        viewport()->setAutoFillBackground(false);
        // Not a style sheet: the delegate reads the theme from the palette.
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
        // The list is fixed at its full content height with both scroll bars off. It never scrolls
        // itself; the panel's scroll area moves it.
        setFixedHeight(model_->contentHeight());
        // Clicks on captions and gaps are ignored. An edge row hands its other end to onTap, which
        // in the overlay selects that node and rebuilds the panel.
        connect(this, &QListView::clicked, this, [this, onTap](const QModelIndex& index) {
            const ConnectionRow row = model_->row(index.row());
            if (row.kind == ConnectionRow::Kind::edge && row.other) {
                const GraphNode other = *row.other;
                onTap(other);
            }
        });
    }

  protected:
    // Wheel events are ignored so they go on to the enclosing scroll area.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

  private:
    ConnectionModel* model_;
};

// Incoming rows, then outgoing ones, each in edge order.
std::vector<ConnectionEntry> connectionEntries(const LineageConnections& connections,
                                               const QString& nodeId) {
    // A node with no edges on one side gets an empty vector here.
    const QVector<qsizetype> incoming = connections.incoming.value(nodeId);
    const QVector<qsizetype> outgoing = connections.outgoing.value(nodeId);
    std::vector<ConnectionEntry> entries;
    // The three extra places are for at most two captions and one gap.
    entries.reserve(size_t(incoming.size() + outgoing.size() + 3));
    if (!incoming.isEmpty()) {
        entries.push_back({.kind = ConnectionRow::Kind::caption, .incoming = true});
        for (const qsizetype edge : incoming) {
            entries.push_back({.kind = ConnectionRow::Kind::edge, .incoming = true, .edge = edge});
        }
        // The gap follows the incoming group only. A node with only outgoing edges gets a caption
        // and its edges, with no gap.
        entries.push_back({.kind = ConnectionRow::Kind::gap});
    }
    if (!outgoing.isEmpty()) {
        entries.push_back({.kind = ConnectionRow::Kind::caption, .incoming = false});
        for (const qsizetype edge : outgoing) {
            entries.push_back({.kind = ConnectionRow::Kind::edge, .incoming = false, .edge = edge});
        }
    }
    return entries;
}

// Type, label, qref, connections and metadata of one node.
class PropertyPanel : public BorderedStrip {
  public:
    PropertyPanel(const GraphNode& node, const LineageGraphData& data,
                  std::shared_ptr<const LineageConnections> connections,
                  std::function<void(const GraphNode&)> onSelect, std::function<void()> onClose,
                  QWidget* parent = nullptr)
        : BorderedStrip(Qt::LeftEdge, parent) {
        setObjectName(QStringLiteral("lineagePropertyPanel"));
        const QuovexColors& colors = QuovexTheme::of(this);
        auto* layout = new QVBoxLayout(this);
        // The one-pixel left margin keeps children from covering the border line.
        layout->setContentsMargins(1, 0, 0, 0);
        layout->setSpacing(0);

        auto* head = new QWidget;
        auto* headLayout = new QVBoxLayout(head);
        headLayout->setContentsMargins(PANEL_PADDING, PANEL_PADDING, PANEL_PADDING, 12);
        headLayout->setSpacing(8);
        auto* chipRow = new QHBoxLayout;
        auto* chip = new TypeChip(node.type());
        chip->setFont(scaledFont(10, QFont::Bold));
        // The chip's font changed after construction, so its size is taken again.
        chip->setFixedSize(chip->sizeHint());
        chipRow->addWidget(chip);
        chipRow->addStretch(1);
        auto* close = new QToolButton;
        close->setObjectName(QStringLiteral("panelClose"));
        close->setText(QStringLiteral("close"));
        close->setFont(materialIconFont(16));
        close->setToolTip(QStringLiteral("Close"));
        close->setFixedSize(24, 24);
        close->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 4px;"
                           " color: %1; background: transparent; }"
                           "QToolButton:hover { background: %2; }")
                .arg(cssColor(colors.textSecondary), cssColor(colors.surfaceAlt1)));
        QObject::connect(close, &QToolButton::clicked, this, [onClose] { onClose(); });
        chipRow->addWidget(close);
        headLayout->addLayout(chipRow);

        auto* label = new WrappingText;
        label->setObjectName(QStringLiteral("panelLabel"));
        label->setTextFont(scaledFont(15, QFont::DemiBold));
        label->setColor(colors.textPrimary);
        label->setText(node.label());
        headLayout->addWidget(label);
        if (node.qref()) {
            auto* qref = new WrappingText;
            qref->setObjectName(QStringLiteral("panelQref"));
            QFont mono = scaledFont(11);
            // The family name and the style hint both ask for a fixed-width face, so a qref's
            // characters line up.
            mono.setFamily(QStringLiteral("monospace"));
            mono.setStyleHint(QFont::Monospace);
            qref->setTextFont(mono);
            qref->setColor(colors.textSecondary);
            qref->setText(*node.qref());
            headLayout->addWidget(qref);
        }
        layout->addWidget(head);

        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto* column = new QWidget;
        column->setAutoFillBackground(false);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(PANEL_PADDING, 4, PANEL_PADDING, PANEL_PADDING);
        columnLayout->setSpacing(8);
        columnLayout->addWidget(sectionTitle(QStringLiteral("Connections"), colors));
        std::vector<ConnectionEntry> entries = connectionEntries(*connections, node.id());
        if (entries.empty()) {
            columnLayout->addWidget(mutedText(QStringLiteral("No connections"), colors));
        } else {
            // Made only when there is at least one connection. The model takes its own copy of the
            // graph data and a share of the index.
            auto* list = new ConnectionList(
                new ConnectionModel(std::move(entries), data, std::move(connections)),
                std::move(onSelect));
            list->setObjectName(QStringLiteral("connections"));
            columnLayout->addWidget(list);
        }
        columnLayout->addSpacing(16);
        columnLayout->addWidget(sectionTitle(QStringLiteral("Metadata"), colors));
        if (node.metadata().isEmpty()) {
            columnLayout->addWidget(mutedText(QStringLiteral("No metadata"), colors));
        } else {
            // One row per metadata entry: the key is elided to a fixed 80 pixels and aligned to
            // the top, and the value wraps beside it.
            for (const auto& [key, value] : node.metadata()) {
                auto* entry = new QHBoxLayout;
                entry->setSpacing(8);
                auto* keyLabel = new ElidedLabel;
                keyLabel->setText(key);
                keyLabel->setFont(scaledFont(11));
                keyLabel->setColor(colors.textMuted);
                keyLabel->setFixedWidth(METADATA_KEY_WIDTH);
                keyLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                keyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                entry->addWidget(keyLabel, 0, Qt::AlignTop);
                auto* valueText = new WrappingText;
                valueText->setTextFont(scaledFont(11));
                valueText->setColor(colors.textPrimary);
                valueText->setText(graphMetadataValueText(value));
                entry->addWidget(valueText, 1);
                columnLayout->addLayout(entry);
            }
        }
        // The stretch holds the sections at the top when they are shorter than the view.
        columnLayout->addStretch(1);
        scroll->setWidget(column);
        layout->addWidget(scroll, 1);
    }
};

}  // namespace

// Builds the shared index in one pass over nodes and one over edges, keeping edge order. For
// example, edges A→B then A→C give outgoing[A] = [0, 1], incoming[B] = [0] and incoming[C] = [1].
PreparedLineage prepareLineage(LineageGraphData graphData) {
    auto connections = std::make_shared<LineageConnections>();
    const QList<GraphNode>& nodes = graphData.nodes();
    connections->nodeById.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        connections->nodeById.emplace(nodes[i].id(), i);  // the first node with an id wins
    }
    const QList<GraphEdge>& edges = graphData.edges();
    for (qsizetype e = 0; e < edges.size(); ++e) {
        connections->incoming[edges[e].targetId()].append(e);
        connections->outgoing[edges[e].sourceId()].append(e);
    }
    // The graph widget's prepared form is made here as well. With the PreparedLineage overloads,
    // all preparation can be done before the overlay is built.
    PreparedGraph graph = prepareGraph(graphData);
    return {std::move(graphData), std::move(graph), std::move(connections)};
}

LineageGraphOverlay::LineageGraphOverlay(LineageGraphData graphData, QString title,
                                         std::function<void()> onClose, QWidget* parent)
    : LineageGraphOverlay(prepareLineage(std::move(graphData)), std::move(title),
                          std::move(onClose), parent) {}

// The selection starts at the focus node, so the panel opens on it when there is one.
LineageGraphOverlay::LineageGraphOverlay(PreparedLineage prepared, QString title,
                                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      graphData_(std::move(prepared.graphData)),
      connections_(std::move(prepared.connections)),
      onClose_(std::move(onClose)),
      _selectedNode(graphData_.focusNode()) {
    setObjectName(QStringLiteral("lineageGraphOverlay"));
    box_ = new OverlayBox(this);
    auto* column = new QVBoxLayout(box_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new BorderedStrip(Qt::BottomEdge);
    header_->setFixedHeight(HEADER_HEIGHT);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(16, 0, 8, 1);
    headerRow->setSpacing(8);
    // The text is an icon name drawn as a glyph once restyle gives the label the icon font.
    treeIcon_ = new QLabel(QStringLiteral("account_tree"));
    treeIcon_->setTextFormat(Qt::PlainText);
    headerRow->addWidget(treeIcon_);
    auto* title_label = new ElidedLabel;
    title_label->setObjectName(QStringLiteral("overlayTitle"));
    title_label->setText(title);
    title_ = title_label;
    headerRow->addWidget(title_, 1);
    toggle_ = new QToolButton;
    toggle_->setObjectName(QStringLiteral("propertiesToggle"));
    toggle_->setText(QStringLiteral("view_sidebar"));
    toggle_->setFixedSize(32, 32);
    // The toggle only flips visibility. The selection is kept, so showing the panel again brings
    // back the same node.
    connect(toggle_, &QToolButton::clicked, this, [this] {
        _showProperties = !_showProperties;
        rebuildPanel();
    });
    headerRow->addWidget(toggle_);
    close_ = new QToolButton;
    close_->setObjectName(QStringLiteral("overlayClose"));
    close_->setText(QStringLiteral("close"));
    close_->setToolTip(QStringLiteral("Close (Esc)"));
    close_->setFixedSize(32, 32);
    // onClose_ may be empty from the public constructor. show() puts in its own after
    // construction.
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onClose_) {
            onClose_();
        }
    });
    headerRow->addWidget(close_);
    column->addWidget(header_);

    body_ = new QHBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    graph_ = new LineageGraphWidget(std::move(prepared.graph),
                                    [this](const GraphNode& node) { _handleNodeSelected(node); });
    body_->addWidget(graph_, 1);
    column->addLayout(body_, 1);
    // The focus revision opens in the middle of the area left of the panel.
    if (const std::optional<GraphNode> focus = graphData_.focusNode()) {
        graph_->centreOn(focus->id());
    }

    // Styles are set before the first panel is built. On an appearance change, the panel is
    // rebuilt because it bakes its colours in at construction.
    restyle();
    watchAppearance(this, [this] {
        restyle();
        rebuildPanel();
    });
    rebuildPanel();
    // The filter sees key presses across the whole application and is removed in the destructor.
    qApp->installEventFilter(this);
}

LineageGraphOverlay::~LineageGraphOverlay() {
    qApp->removeEventFilter(this);
    // Uses the same threshold as the connection model. Both parts move into one shared pair given
    // to releaseInBackground.
    if (graphData_.nodes().size() + graphData_.edges().size() >= kLargeGraph) {
        releaseInBackground(std::make_shared<
                            std::pair<LineageGraphData, std::shared_ptr<const LineageConnections>>>(
            std::move(graphData_), std::move(connections_)));
    }
}

QCoro::Task<void> LineageGraphOverlay::show(QWidget* context, LineageGraphData graphData,
                                            QString title, QWidget* notice) {
    return show(context, prepareLineage(std::move(graphData)), std::move(title), notice);
}

QCoro::Task<void> LineageGraphOverlay::show(QWidget* context, PreparedLineage prepared,
                                            QString title, QWidget* notice) {
    // Built with no close callback, because the callback needs a guarded pointer to the widget and
    // is set just below.
    auto* content = new LineageGraphOverlay(std::move(prepared), std::move(title), {});
    if (notice) {
        // Index 1 puts the notice right under the header, above the body.
        static_cast<QVBoxLayout*>(content->box_->layout())->insertWidget(1, notice);
    }
    QPointer<LineageGraphOverlay> self(content);
    // If the overlay is gone or no longer inside a window overlay, closing does nothing.
    content->onClose_ = [self] {
        if (WindowOverlay* layer = self ? WindowOverlay::of(self) : nullptr) {
            layer->dismiss();
        }
    };
    WindowOverlay::Options options;
    options.barrier = QColor(0, 0, 0, BARRIER_ALPHA);
    options.placement = WindowOverlay::Placement::fullWindow;
    // Returns once the window overlay has closed.
    co_await WindowOverlay::open(context, content, options);
}

QWidget* LineageGraphOverlay::propertyPanel() const {
    return panel_;
}

// The 0.75 matches the box taking three quarters of the width. For example, 1600 gives 336; 1000
// gives 210, raised to 280; 2400 gives 504, cut to 400.
int LineageGraphOverlay::propertyPanelWidth(int windowWidth) {
    return std::clamp(int(windowWidth * 0.75 * PANEL_SHARE), PANEL_MIN, PANEL_MAX);
}

void LineageGraphOverlay::_handleNodeSelected(const GraphNode& node) {
    _selectedNode = node;
    rebuildPanel();
}

// The toggle's tooltip and colour follow the current state, and any old panel is removed before a
// new one is made.
void LineageGraphOverlay::rebuildPanel() {
    const QuovexColors& colors = QuovexTheme::of(this);
    toggle_->setToolTip(_showProperties ? QStringLiteral("Hide Properties")
                                        : QStringLiteral("Show Properties"));
    // The icon font has no outlined set: the muted colour stands for it.
    toggle_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 6px;"
                       " color: %1; background: transparent; }"
                       "QToolButton:hover { background: %2; }")
            .arg(cssColor(_showProperties ? colors.textPrimary : colors.textMuted),
                 cssColor(colors.surfaceAlt1)));
    if (panel_) {
        panel_->hide();
        // deleteLater, not delete: this runs from clicks inside the old panel, such as its close
        // button or a connection row, whose handlers are still on the stack.
        panel_->deleteLater();
        panel_ = nullptr;
    }
    // With the panel hidden or nothing selected, the graph takes the whole body.
    if (!_showProperties || !_selectedNode) {
        return;
    }
    auto* panel = new PropertyPanel(
        *_selectedNode, graphData_, connections_,
        [this](const GraphNode& node) { _handleNodeSelected(node); },
        [this] {
            // Closing the panel clears the selection but leaves the toggle on, so selecting a node
            // brings the panel back.
            _selectedNode.reset();
            rebuildPanel();
        });
    panel->setFixedWidth(propertyPanelWidth(width()));
    // Added after the graph, so it sits on the right of the body.
    body_->addWidget(panel);
    panel_ = panel;
}

void LineageGraphOverlay::restyle() {
    const QuovexColors& colors = QuovexTheme::of(this);
    treeIcon_->setFont(materialIconFont(20));
    QPalette iconPalette = treeIcon_->palette();
    iconPalette.setColor(QPalette::WindowText, QColor::fromRgba(ACCENT));
    treeIcon_->setPalette(iconPalette);
    // title_ holds the ElidedLabel made in the constructor.
    auto* title = static_cast<ElidedLabel*>(title_);
    title->setFont(scaledFont(16, QFont::DemiBold));
    title->setColor(colors.textPrimary);
    for (QToolButton* button : {toggle_, close_}) {
        button->setFont(materialIconFont(20));
    }
    close_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px;"
                                         " color: %1; background: transparent; }"
                                         "QToolButton:hover { background: %2; }")
                              .arg(cssColor(colors.textPrimary), cssColor(colors.surfaceAlt1)));
    update();
}

void LineageGraphOverlay::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    // The box is inset by an eighth on each side, with integer division. For example, 1600 by 900
    // gives the box at 200, 112, sized 1200 by 676.
    box_->setGeometry(w / 8, h / 8, w - 2 * (w / 8), h - 2 * (h / 8));
    if (panel_) {
        // The panel's width follows the overlay's width, as in rebuildPanel.
        panel_->setFixedWidth(propertyPanelWidth(w));
    }
}

void LineageGraphOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Outside the box is the barrier.
    if (event->button() == Qt::LeftButton && !box_->geometry().contains(event->pos()) && onClose_) {
        onClose_();
    }
}

bool LineageGraphOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape) {
        return false;
    }
    // Only while this overlay is the window's top layer; a layer opened
    // over it takes its own Escape.
    WindowOverlay* layer = WindowOverlay::of(this);
    auto* widget = static_cast<QWidget*>(watched);
    // Escape is ignored when the overlay is not in an open layer, when the key is for a widget in
    // another window, or when another layer is on top.
    if (!layer || layer->isClosed() || widget->window() != window() ||
        WindowOverlay::topOver(this) != layer) {
        return false;
    }
    if (onClose_) {
        onClose_();
    }
    // Returning true consumes the Escape so no other widget acts on it.
    return true;
}

}  // namespace quovex::app
