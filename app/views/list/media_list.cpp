/*
 * Shows list mode's rows, one per child space and one per item, under a column header, or in their
 * place a sign-in, loading, empty or failure message. A compact failure banner can sit above the
 * rows. `rebuild` runs whenever a watched provider changes: it builds the widgets on its first
 * call, then picks what to show from the sign-in state, the entries' loading or error state, the
 * root listing's progress and the reported failures. The row delegate and the header derive their
 * cells from the same `rowGeometry` and the same column choice, so labels and cells line up.
 * Scrolling near the end at the root asks the paged listing for more. A click selects an item, a
 * double-click opens a space, and show and hide are reported to `listViewShownProvider`.
 */
#include "app/views/list/media_list.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

#include "app/core/utils/failure_reason.h"
#include "app/core/utils/text_hash.h"
#include "app/providers/auth_providers.h"
#include "app/providers/list_view_entries_provider.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/providers/list_view_shown_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/selection_providers.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/flat_scroll_bar.h"
#include "app/views/common/single_line_text.h"
#include "app/views/common/spinner.h"
#include "app/views/list/list_accents.h"
#include "app/views/list/list_date_labels.h"
#include "platform/async/event_loop.h"
#include "platform/state/clock_provider.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

// Used for the delegate's size hint, the half-row scroll step, the count of anchor rows in view
// and the pixel arithmetic that restores the scroll position after a merge.
constexpr int kRowHeight = 44;
constexpr int kHeaderHeight = 32;
constexpr double kPadX = 12;
constexpr double kBadgeEdge = 32;
constexpr double kBadgeGap = 12;
constexpr double kDateWidth = 100;
constexpr double kEndWidth = 60;
constexpr double kCellGap = 8;
constexpr double kChipHeight = 18;
constexpr double kChipGap = 4;
// At the root, a scroll position within this many pixels of the scroll bar's maximum asks for the
// next page of items.
constexpr int kNearEndPx = 200;
// Period of the viewport repaint that lets relative dates such as "5 minutes ago" age while the
// list is shown.
constexpr auto kLabelRefresh = std::chrono::seconds(60);

// Where the parts of a row (or of the header) lie.
struct RowGeometry {
    QRectF badge;
    QRectF name;
    QRectF kind;
    QRectF author;
    QRectF created;
    QRectF modified;
    QRectF end;
};

// Badge, name 4, kind 2, author 2, then the fixed columns the width allows.
RowGeometry rowGeometry(const QRectF& rect, const ListColumns& columns) {
    const QRectF inner = rect.adjusted(kPadX, 0, -kPadX, 0);
    RowGeometry g;
    const double top = inner.top() + (inner.height() - kBadgeEdge) / 2;
    g.badge = QRectF(inner.left(), top, kBadgeEdge, kBadgeEdge);
    double x = g.badge.right() + kBadgeGap;
    const double fixed = (columns.dates ? 2 * kDateWidth : 0) + (columns.end ? kEndWidth : 0);
    // Worked example for an 800-wide rect with both optional columns: inner spans 12..788, the
    // badge ends at 44, x starts at 56, fixed is 200 + 60 = 260, and unit is (788 − 56 − 260) / 8
    // = 59. That gives name 236, kind 118, author 118, then 100, 100 and 60, ending exactly at
    // 788. The max with zero keeps the flexible cells at zero width rather than negative when the
    // width is too small.
    const double unit = std::max(0.0, inner.right() - x - fixed) / 8;
    // Each call hands out the next cell at x and moves x past it, so the cells abut in order.
    const auto take = [&](double width) {
        const QRectF cell(x, inner.top(), width, inner.height());
        x += width;
        return cell;
    };
    g.name = take(4 * unit);
    g.kind = take(2 * unit);
    g.author = take(2 * unit);
    if (columns.dates) {
        g.created = take(kDateWidth);
        g.modified = take(kDateWidth);
    }
    if (columns.end) {
        g.end = take(kEndWidth);
    }
    return g;
}

// The header's label over each column, left to right; the last column has none.
QList<std::pair<QString, QRectF>> labelledCells(const RowGeometry& g, const ListColumns& columns) {
    // The order matches rowGeometry's. The end column gets an empty label: the header drops it,
    // while rowStarts keeps it.
    QList<std::pair<QString, QRectF>> cells{
        {QStringLiteral("Item Name"), g.name},
        {QStringLiteral("Kind"), g.kind},
        {QStringLiteral("Author"), g.author},
    };
    if (columns.dates) {
        cells.append({QStringLiteral("Created"), g.created});
        cells.append({QStringLiteral("Modified"), g.modified});
    }
    if (columns.end) {
        cells.append({QString(), g.end});
    }
    return cells;
}

// The one decision of the columns, for the rows and the header alike: the
// list's width, scroll bar included, so a scroll bar never drops a column.
ListColumns columnsOfList(const QWidget& list) {
    // For example, a width of 550 gives the end column but no dates, and 650 gives both. Both the
    // delegate (through option.widget) and the header call this with the same widget, so they
    // always agree.
    return listColumnsFor(list.width());
}

// A cell's text area: the cell less the gap before the next one.
QRectF textArea(const QRectF& cell) {
    return cell.adjusted(0, 0, -kCellGap, 0);
}

struct Chip {
    QString text;
    QColor fill;
    QColor border;  // invalid: none
    QColor textColor;
    QString icon;
};

QFont chipFont() {
    return scaledFont(10.5, QFont::Medium);
}

double chipWidth(const Chip& chip) {
    // 12 is the 6-pixel padding on each side. An icon takes 13: 11 for the glyph plus a 2-pixel
    // gap before the text.
    const double iconWidth = chip.icon.isEmpty() ? 0 : 13;
    return 12 + iconWidth + QFontMetricsF(chipFont()).horizontalAdvance(chip.text);
}

// Paints the chip from `left`, centred on `centreY`, at most `most` wide.
double paintChip(QPainter& painter, double left, double centreY, const Chip& chip, double most) {
    // Returns the width actually painted so the caller can advance. Returns 0 without painting
    // when clipping leaves 12 pixels or fewer, which is no room beyond the padding.
    const double width = std::min(chipWidth(chip), most);
    if (width <= 12) {
        return 0;
    }
    const QRectF box(left, centreY - kChipHeight / 2, width, kChipHeight);
    painter.setPen(chip.border.isValid() ? QPen(chip.border, 1) : Qt::NoPen);
    painter.setBrush(chip.fill);
    // Inset by half a pixel so the 1-pixel border is stroked inside the box rather than straddling
    // its edge.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    double x = box.left() + 6;
    if (!chip.icon.isEmpty()) {
        drawMaterialIcon(painter, QRectF(x, box.top(), 11, box.height()), chip.icon, chip.textColor,
                         11);
        x += 13;
    }
    painter.setFont(chipFont());
    painter.setPen(chip.textColor);
    // The text runs from after the icon to 6 pixels short of the right edge, and is elided when
    // `most` has clipped the chip.
    const QRectF textBox(x, box.top(), box.right() - 6 - x, box.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     elidedLine(QFontMetricsF(chipFont()), chip.text, textBox.width()));
    return width;
}

void paintPlainText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                    const QColor& color, Qt::Alignment align = Qt::AlignLeft) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignVCenter | align | Qt::TextSingleLine,
                     elidedLine(QFontMetricsF(font), text, box.width()));
}

// What a row paints, besides its badge.
struct RowTexts {
    QString name;
    QList<Chip> nameChips;
    Chip kind;
    QString author;
    QString created;
    QString modified;
    QString end;
};

// Prefers the username and falls back to the author when the username is empty. It returns a
// reference to one of its arguments, so callers copy it at once, as the RowTexts initialisers do.
const QString& authorOf(const QString& username, const QString& author) {
    return username.isEmpty() ? author : username;
}

// One child space.
struct SpaceListRow {
    const SpaceListEntry& entry;
    int index;

    static QString _formatDate(const std::optional<DateTime>& date, const DateTime& now) {
        return spaceRowDate(date, now);
    }

    // A space row gets a "Space" chip with an arrow icon after its name and a "Folder" kind chip,
    // both in the space accent. Its end text stays empty, so the delegate paints an icon in that
    // column instead of a count.
    RowTexts texts(bool dark, const DateTime& now) const {
        const QColor a = chipAccent(SPACE_COLOR, dark);
        const QColor t = chipTextAccent(SPACE_COLOR, dark);
        const Chip chip{
            {}, withAlpha(a, chipBgAlpha(dark)), withAlpha(a, chipBorderAlpha(dark)), t, {}};
        Chip space = chip;
        space.text = QStringLiteral("Space");
        space.icon = QStringLiteral("subdirectory_arrow_right");
        Chip folder = chip;
        folder.text = QStringLiteral("Folder");
        return {entry.name(),
                {space},
                folder,
                authorOf(entry.username(), entry.author()),
                _formatDate(entry.createdAt(), now),
                _formatDate(entry.updatedAt(), now),
                {}};
    }
};

// One item.
struct ItemListRow {
    const ItemListEntry& entry;
    int index;

    static QString _formatDate(const std::optional<DateTime>& date, const DateTime& now) {
        return itemRowDate(date, now);
    }

    RowTexts texts(bool dark, const DateTime& now) const {
        const QColor a = chipAccent(entry.kindColor(), dark);
        QList<Chip> tags;
        // At most the first two tags become chips, each with getTagColor's fill, no border and
        // white text.
        for (const QString& tag : entry.tags().mid(0, 2)) {
            tags.append({tag, RevisionListEntry::getTagColor(tag), QColor(), Qt::white, {}});
        }
        return {entry.itemName(),
                tags,
                {entry.kind(),
                 withAlpha(a, chipBgAlpha(dark)),
                 withAlpha(a, chipBorderAlpha(dark)),
                 chipTextAccent(entry.kindColor(), dark),
                 {}},
                authorOf(entry.username(), entry.author()),
                _formatDate(entry.createdAt(), now),
                _formatDate(entry.modifiedAt(), now),
                entry.revisionCount() < 0 ? QStringLiteral("—")
                                          : QString::number(entry.revisionCount())};
    }
};

void paintBadgeFrame(QPainter& painter, const QRectF& box, const QBrush& fill,
                     const QColor& border) {
    // An invalid border colour means no outline at all.
    painter.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

struct FolderIconBadge {
    const SpaceListEntry& entry;

    void paint(QPainter& painter, const QRectF& box, bool dark) const {
        const QColor a = chipAccent(SPACE_COLOR, dark);
        paintBadgeFrame(painter, box, withAlpha(a, chipBgAlpha(dark)),
                        withAlpha(a, chipBorderAlpha(dark)));
        drawMaterialIcon(painter, box, QStringLiteral("folder"), a, 18);
    }
};

struct ItemIconBadge {
    const ItemListEntry& entry;
    bool isSelected;

    // The kind is compared case-insensitively. Any other kind yields an empty string, and paint
    // then draws no corner pattern.
    QString patternIcon() const {
        const QString kind = entry.kind().toLower();
        if (kind == u"workflow") {
            return QStringLiteral("share");
        }
        if (kind == u"model" || kind == u"checkpoint") {
            return QStringLiteral("memory");
        }
        if (kind == u"lora") {
            return QStringLiteral("tune");
        }
        return {};
    }

    void paint(QPainter& painter, const QRectF& box, bool dark) const {
        const QColor a = chipAccent(entry.kindColor(), dark);
        // The second gradient stop turns the hue by the name's hash mod 60 minus 30, a turn from
        // −30 to 29. A hash of 75 gives 15 − 30 = −15, and a given name always gets the same turn.
        const double turn = double(textHash(entry.itemName()) % 60) - 30;
        const QColor a2 = adjustedHsl(a, turn, 1, 1);
        if (isSelected) {
            // The soft shadow: two faint rings outside the badge.
            painter.setPen(Qt::NoPen);
            // The outer ring (k = 2, alpha 0.12) is painted first, then the inner one (k = 1,
            // alpha 0.24) over it. Both are shifted one pixel down, so the shadow falls below the
            // badge.
            for (int k = 2; k >= 1; --k) {
                painter.setBrush(withAlpha(a, 0.12 * (3 - k)));
                painter.drawRoundedRect(box.adjusted(-k, -k + 1, k, k + 1), 8 + k, 8 + k);
            }
        }
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, withAlpha(a, isSelected ? 0.4 : 0.25));
        gradient.setColorAt(1, withAlpha(a2, isSelected ? 0.3 : 0.15));
        paintBadgeFrame(painter, box, gradient,
                        isSelected ? a : withAlpha(a, chipBorderAlpha(dark)));
        const QString pattern = patternIcon();
        if (!pattern.isEmpty()) {
            drawMaterialIcon(painter, QRectF(box.right() - 15, box.bottom() - 15, 14, 14), pattern,
                             withAlpha(a, 0.3), 12);
        }
        drawMaterialIcon(painter, box, entry.kindIcon(), chipTextAccent(entry.kindColor(), dark),
                         18);
        // The count pill appears only above one revision. It is at least 14 wide and overhangs the
        // badge's top-right corner by 5 pixels.
        if (entry.revisionCount() > 1) {
            const QString count = QString::number(entry.revisionCount());
            const QFont font = scaledFont(8.5, QFont::Bold);
            const double w = std::max(14.0, QFontMetricsF(font).horizontalAdvance(count) + 6);
            const QRectF pill(box.right() - w + 5, box.top() - 5, w, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(a);
            painter.drawRoundedRect(pill, 7, 7);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, count);
        }
        if (entry.deprecated()) {
            // The deprecated mark overhangs the badge's top-left corner by 5 pixels.
            const QRectF dot(box.left() - 5, box.top() - 5, 14, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(brand::failure);
            painter.drawEllipse(dot);
            drawMaterialIcon(painter, dot, QStringLiteral("close"), Qt::white, 10);
        }
    }
};

// What the delegate needs from the view at paint time.
struct RowLook {
    // Pointers into MediaList's selectedQref_ and clock_, so the delegate always paints with their
    // current values without being recreated.
    const QString* selectedQref;
    platform::Clock* clock;
};

// An entry that is not a SpaceEntry is taken as an ItemEntry; std::get would throw on any other
// alternative.
RowTexts textsOf(const ListViewEntry& entry, int row, bool dark, const DateTime& now) {
    if (const auto* space = std::get_if<SpaceEntry>(&entry)) {
        return SpaceListRow{space->entry, row}.texts(dark, now);
    }
    return ItemListRow{std::get<ItemEntry>(entry).entry, row}.texts(dark, now);
}

class ListRowDelegate : public QStyledItemDelegate {
  public:
    ListRowDelegate(RowLook look, QObject* parent) : QStyledItemDelegate(parent), look_(look) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Fixed height to match setUniformRowHeights and the scroll arithmetic built on
        // kRowHeight.
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // This delegate is installed only on tree_, whose model is model_, so the cast holds.
        const auto* model = static_cast<const MediaListModel*>(index.model());
        const ListViewEntry& entry = model->entryAt(index.row());
        const QuovexColors& colors = QuovexTheme::of(option.widget);
        const bool dark = QuovexTheme::isDarkMode(option.widget);
        const QRectF rect = option.rect;
        const auto* item = std::get_if<ItemEntry>(&entry);
        // Only item rows can be highlighted; the selection is held by a provider, not by the view,
        // and matched here by qref.
        const bool selected = item && item->entry.qref() == *look_.selectedQref;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Rows fill their whole rect, alternating odd rows in the background colour and even rows
        // in the tile colour, which is why the viewport can be marked opaque.
        painter->fillRect(rect, index.row() % 2 == 1 ? colors.background : colors.tileBackground);
        if (selected) {
            painter->setPen(QPen(withAlpha(brand::accent, 0.6), 1));
            painter->setBrush(withAlpha(brand::accent, 0.12));
            painter->drawRoundedRect(rect.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        }
        const ListColumns columns = columnsOf(option);
        const RowGeometry g = geometryOf(option);
        if (item) {
            ItemIconBadge{item->entry, selected}.paint(*painter, g.badge, dark);
        } else {
            FolderIconBadge{std::get<SpaceEntry>(entry).entry}.paint(*painter, g.badge, dark);
        }

        const RowTexts texts = textsOf(entry, index.row(), dark, labelNow(*look_.clock));
        const QRectF nameArea = textArea(g.name);
        double chipsWidth = 0;
        for (const Chip& chip : texts.nameChips) {
            chipsWidth += chipWidth(chip) + kChipGap;
        }
        QFont nameFont = scaledFont(13, QFont::Medium);
        const bool deprecated = item && item->entry.deprecated();
        nameFont.setStrikeOut(deprecated);
        const QFontMetricsF nameMetrics(nameFont);
        // The name takes its own width plus one pixel, capped at the larger of what the chips
        // leave and 40% of the area. With a 228-wide area and 150 pixels of chips, the cap is
        // max(78, 91.2) = 91.2.
        const double nameWidth =
            std::min(nameMetrics.horizontalAdvance(singleLineText(texts.name)) + 1,
                     std::max(nameArea.width() - chipsWidth, nameArea.width() * 0.4));
        paintPlainText(*painter,
                       QRectF(nameArea.left(), nameArea.top(), nameWidth, nameArea.height()),
                       texts.name, nameFont, deprecated ? colors.textMuted : colors.textPrimary);
        double x = nameArea.left() + nameWidth + kChipGap;
        // Chips follow the name until less than 12 pixels remain; paintChip clips the last one to
        // the room left.
        for (const Chip& chip : texts.nameChips) {
            const double room = nameArea.right() - x;
            if (room <= 12) {
                break;
            }
            x += paintChip(*painter, x, rect.center().y(), chip, room) + kChipGap;
        }
        paintChip(*painter, g.kind.left(), rect.center().y(), texts.kind, textArea(g.kind).width());
        paintPlainText(*painter, textArea(g.author), texts.author, scaledFont(12),
                       colors.textSecondary);
        if (columns.dates) {
            paintPlainText(*painter, textArea(g.created), texts.created, scaledFont(12),
                           colors.textSubtle);
            paintPlainText(*painter, textArea(g.modified), texts.modified, scaledFont(12),
                           colors.textSubtle);
        }
        // Item rows show the revision count right-aligned with a history icon just to its left.
        // Space rows show an arrow in endIconBox, the same box helpEvent tests for its tooltip.
        if (columns.end) {
            if (item) {
                const QFont font = scaledFont(12);
                const double textWidth = QFontMetricsF(font).horizontalAdvance(texts.end) + 1;
                const QRectF textBox(g.end.right() - textWidth, g.end.top(), textWidth,
                                     g.end.height());
                paintPlainText(*painter, textBox, texts.end, font, colors.textSubtle,
                               Qt::AlignRight);
                drawMaterialIcon(*painter,
                                 QRectF(textBox.left() - 18, g.end.top(), 16, g.end.height()),
                                 QStringLiteral("history"), colors.textSubtle, 14);
            } else {
                const QColor a = chipAccent(SPACE_COLOR, dark);
                drawMaterialIcon(*painter, endIconBox(g),
                                 QStringLiteral("keyboard_double_arrow_right"), a, 18);
            }
        }
        painter->restore();
    }

    // Only a tooltip over a space row's end icon is shown. Every other help event hides any
    // current tooltip and is marked ignored while still returning true, so no other tooltip
    // appears over the rows.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const auto* model = static_cast<const MediaListModel*>(index.model());
        const ListColumns columns = columnsOf(option);
        if (event->type() == QEvent::ToolTip && columns.end &&
            std::holds_alternative<SpaceEntry>(model->entryAt(index.row())) &&
            endIconBox(geometryOf(option)).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Double-click to open"), view);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }

    // With a widget, the columns follow the whole list's width, as the header's do. Without one,
    // they fall back to the row's own width.
    static ListColumns columnsOf(const QStyleOptionViewItem& option) {
        return option.widget ? columnsOfList(*option.widget) : listColumnsFor(option.rect.width());
    }

    static RowGeometry geometryOf(const QStyleOptionViewItem& option) {
        return rowGeometry(option.rect, columnsOf(option));
    }

  private:
    // The rightmost 24 pixels of the end cell.
    static QRectF endIconBox(const RowGeometry& g) {
        return QRectF(g.end.right() - 24, g.end.top(), 24, g.end.height());
    }

    RowLook look_;
};

// The column labels over the rows: the rows' columns, decided from the same
// width, laid out over the rows' width so that labels and cells line up.
class ItemListHeader : public QWidget {
  public:
    // The header keeps a reference to the rows, so it must not outlive them; both are children of
    // the same MediaList.
    ItemListHeader(const QAbstractScrollArea& rows, QWidget* parent)
        : QWidget(parent), rows_(rows) {
        setFixedHeight(kHeaderHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The rows were resized.
    void follow() {
        // The viewport's width changes with the scroll bar even when the columns stay the same,
        // and that still moves every cell. So either change triggers a repaint, and nothing else
        // does.
        const ListColumns columns = this->columns();
        const int rowsWidth = rows_.viewport()->width();
        if (columns != columns_ || rowsWidth != rowsWidth_) {
            columns_ = columns;
            rowsWidth_ = rowsWidth;
            update();
        }
    }

    ListColumns columns() const { return columnsOfList(rows_); }

    // The labels painted and their cells, in the header's coordinates.
    QList<std::pair<QString, QRectF>> labels() const {
        const ListColumns c = columns();
        auto cells =
            labelledCells(rowGeometry(QRectF(0, 0, rows_.viewport()->width(), height()), c), c);
        cells.removeIf([](const auto& cell) { return cell.first.isEmpty(); });
        return cells;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), colors.headerBackground);
        painter.fillRect(QRectF(0, height() - 1, width(), 1), colors.separator);
        const QFont font = scaledFont(11.5, QFont::DemiBold);
        for (const auto& [label, cell] : labels()) {
            paintPlainText(painter, textArea(cell), label, font, colors.textSubtle);
        }
    }

  private:
    const QAbstractScrollArea& rows_;
    ListColumns columns_;
    int rowsWidth_ = -1;
};

// The rows: arrow keys scroll and nothing else; other keys go on to the window.
class ListTree : public QTreeView {
  public:
    explicit ListTree(QWidget* parent) : QTreeView(parent) {}

    void layoutNow() { executeDelayedItemsLayout(); }

  protected:
    // Below the last row the page's colour; the rows paint themselves whole.
    void paintEvent(QPaintEvent* event) override {
        // Rows paint over their own rects, so only the area below the last row keeps this fill.
        // Filling is needed because the viewport is marked opaque and Qt does not clear it.
        QPainter(viewport()).fillRect(event->rect(), QuovexTheme::of(this).backgroundAlt);
        QTreeView::paintEvent(event);
    }

    // Selection is off, so there is no current row to move: the keys step the scroll bar instead,
    // one step being half a row as set in rebuild.
    void keyPressEvent(QKeyEvent* event) override {
        QScrollBar* bar = verticalScrollBar();
        switch (event->key()) {
            case Qt::Key_Up:
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
                return;
            case Qt::Key_Down:
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                return;
            case Qt::Key_PageUp:
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                return;
            case Qt::Key_PageDown:
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                return;
            default:
                // Ignored keys propagate to the parent widgets.
                event->ignore();
        }
    }
};

// Sets the label's text colour through its palette's WindowText role.
void colour(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

ListColumns listColumnsFor(double width) {
    // Strictly greater: a width of exactly 500 gets neither optional column, 501 gets the end
    // column only, and 601 gets both.
    return {width > 600, width > 500};
}

// At or below 500 pixels there is neither the end column nor dates, so the name cell is 4/8 of
// what the badge leaves. The width needed is therefore twice the name cell plus the chrome.
int readableListWidth() {
    constexpr int kNameCharacters = 24;
    const double name =
        kNameCharacters * QFontMetricsF(scaledFont(13, QFont::Medium)).averageCharWidth();
    // Without the last column the name takes half of what the badge leaves.
    const double chrome = 2 * kPadX + kBadgeEdge + kBadgeGap;
    // With an average character width of 7: name is 168, chrome is 24 + 32 + 12 = 68, and 68 + 2 ×
    // 176 = 420, which is under 500 as the assumption requires.
    return int(std::ceil(chrome + 2 * (name + kCellGap)));
}

// The clock is read once, and the same instance drives the date labels and the refresh timer. The
// consumer calls rebuild for the first time and again on every change of a watched provider.
MediaList::MediaList(ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      clock_(*container.read(platform::state::clockProvider)),
      consumer_(this, container, [this](WidgetRef& ref) { rebuild(ref); }) {}

MediaList::~MediaList() {
    // The region goes when the grid takes its place.
    container_.read(listViewShownProvider.notifier()).setState(false);
}

ListColumns MediaList::rowColumns() const {
    // tree_ exists only after the first rebuild, so this and the other accessors below need that
    // call to have happened.
    return columnsOfList(*tree_);
}

ListColumns MediaList::headerColumns() const {
    return static_cast<const ItemListHeader*>(header_)->columns();
}

// Header positions mapped into this widget's coordinates so they can be compared directly with
// rowStarts.
QList<MediaList::ColumnStart> MediaList::headerStarts() const {
    QList<ColumnStart> starts;
    for (const auto& [label, cell] : static_cast<const ItemListHeader*>(header_)->labels()) {
        starts.append({label, header_->mapTo(this, cell.topLeft()).x()});
    }
    return starts;
}

QList<MediaList::ColumnStart> MediaList::rowStarts(int row) const {
    // Builds the same option the tree gives the delegate (its widget and the row's visual rect),
    // so the positions are the ones actually painted, end column included.
    QStyleOptionViewItem option;
    option.widget = tree_;
    option.rect = tree_->visualRect(model_.index(row));
    QList<ColumnStart> starts;
    for (const auto& [label, cell] :
         labelledCells(ListRowDelegate::geometryOf(option), ListRowDelegate::columnsOf(option))) {
        starts.append({label, tree_->viewport()->mapTo(this, cell.topLeft()).x()});
    }
    return starts;
}

QString MediaList::bannerText() const {
    // Empty unless the banner is currently shown for a failure.
    return banner_ && bannerFailure_ ? banner_->text() : QString();
}

QStringList MediaList::headerLabels() const {
    QStringList labels;
    for (const ColumnStart& start : headerStarts()) {
        labels << start.label;
    }
    return labels;
}

// Mirrors what the delegate paints for the row: the name, its chips, kind and author, the dates
// when that column shows, and the end text when that column shows and the text is not empty, which
// excludes space rows.
QStringList MediaList::rowTexts(int row) const {
    const RowTexts t =
        textsOf(model_.entryAt(row), row, QuovexTheme::isDarkMode(this), labelNow(clock_));
    QStringList texts{t.name};
    for (const Chip& chip : t.nameChips) {
        texts << chip.text;
    }
    texts << t.kind.text << t.author;
    const ListColumns columns = rowColumns();
    if (columns.dates) {
        texts << t.created << t.modified;
    }
    if (columns.end && !t.end.isEmpty()) {
        texts << t.end;
    }
    return texts;
}

void MediaList::rebuild(WidgetRef& ref) {
    // The widgets are built once, on the first call; later calls only update the state.
    if (!tree_) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* tree = new ListTree(this);
        tree_ = tree;
        header_ = new ItemListHeader(*tree_, this);
        tree_->setModel(&model_);
        // The delegate is parented to tree_ and reads the selection and clock through the pointers
        // in RowLook.
        tree_->setItemDelegate(new ListRowDelegate({&selectedQref_, &clock_}, tree_));
        tree_->setHeaderHidden(true);
        tree_->setRootIsDecorated(false);
        tree_->setUniformRowHeights(true);
        tree_->setItemsExpandable(false);
        tree_->setExpandsOnDoubleClick(false);
        // Qt's selection is turned off; the highlight comes from selectedQref_, and clicks go to
        // the selection provider.
        tree_->setSelectionMode(QAbstractItemView::NoSelection);
        tree_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tree_->setFrameShape(QFrame::NoFrame);
        tree_->setFocusPolicy(Qt::ClickFocus);
        tree_->setMouseTracking(false);
        tree_->setAllColumnsShowFocus(false);
        tree_->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        // Resizes of the tree or its viewport reach eventFilter, which keeps the header aligned
        // with the rows.
        tree_->installEventFilter(this);
        tree_->viewport()->installEventFilter(this);
        // 22 pixels, so an arrow key or wheel step moves half a row.
        tree_->verticalScrollBar()->setSingleStep(kRowHeight / 2);
        connect(tree_, &QTreeView::clicked, this, &MediaList::_onClicked);
        connect(tree_, &QTreeView::doubleClicked, this, &MediaList::_onDoubleClicked);
        connect(tree_->verticalScrollBar(), &QScrollBar::valueChanged, this, &MediaList::_onScroll);

        message_ = new QWidget(this);
        // Centred by stretches, not by aligning the layout, so that the body
        // may take the list's width instead of a word-wrapped label's guess.
        auto* box = new QVBoxLayout(message_);
        box->setContentsMargins(24, 24, 24, 24);
        box->setSpacing(8);
        box->addStretch(1);
        spinner_ = Spinner::forContent(message_);
        messageIcon_ = new QLabel(message_);
        messageTitle_ = new QLabel(message_);
        messageBody_ = new QLabel(message_);
        box->addWidget(spinner_, 0, Qt::AlignHCenter);
        for (QLabel* label : {messageIcon_, messageTitle_, messageBody_}) {
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            box->addWidget(label, 0, label == messageBody_ ? Qt::Alignment() : Qt::AlignHCenter);
        }
        messageBody_->setWordWrap(true);
        box->addStretch(1);
        // Bumps the refresh trigger's counter, so every provider watching it sees a new value and
        // reloads.
        const auto tryAgain = [this] {
            container_.read(quovexRefreshTriggerProvider.notifier()).update([](int n) {
                return n + 1;
            });
        };
        failure_ = new FailureView(FailureView::Form::centred, tryAgain, this);
        failure_->hide();
        banner_ = new FailureView(FailureView::Form::compact, tryAgain, this);
        banner_->setAutoFillBackground(true);
        banner_->hide();
        // Only one of tree_ (with header_), message_ and failure_ is visible at a time, as chosen
        // by showContent.
        layout->addWidget(banner_);
        layout->addWidget(header_);
        layout->addWidget(tree_, 1);
        layout->addWidget(message_, 1);
        layout->addWidget(failure_, 1);
        styleScrollBar();
        // On a theme change, the current content and banner are shown again so their colours and
        // fonts follow the new theme.
        watchAppearance(this, [this] {
            styleScrollBar();
            showContent(content_, failure_->reason());
            showBanner(bannerFailure_, banner_->reason());
        });
    }

    const bool canBrowse = ref.watch(canBrowseProvider);
    const ListViewSelection selection = ref.watch(listViewSelectionNotifierProvider);
    const QString selected =
        selection.selectedItem() ? selection.selectedItem()->qref() : QString();
    // Only a change of qref repaints the viewport, so an unrelated selection change costs no
    // repaint.
    if (selected != selectedQref_) {
        selectedQref_ = selected;
        tree_->viewport()->update();
    }
    if (!canBrowse) {
        // Signed out: the rows are dropped and the banner hidden before the sign-in message is
        // shown.
        model_.clear();
        showBanner(std::nullopt);
        showContent(Content::signIn);
        return;
    }
    spacePath_ = ref.watch(selectedSpacePathProvider);
    const ListPlace place{ref.watch(selectedProjectNameProvider), spacePath_};
    const auto entries = ref.watch(listViewEntriesProvider);
    // True when the model already holds this place and is showing rows, the empty message or a
    // failure.
    const bool shownHere =
        model_.place() == place && content_ != Content::loading && content_ != Content::signIn;
    if (!shownHere) {
        // settled_ is cleared whenever a different place or a loading or sign-in state is on
        // screen, so the new place's listing is treated as first arriving.
        settled_ = false;
    }
    // At the root the items follow the grid's listing, which a refresh
    // empties and fills again chunk by chunk: a place shown whole keeps its
    // rows until the listing has landed, and then takes the new ones at once.
    const bool listingBusy =
        spacePath_.isEmpty() && ref.watch(pagedItemsProvider.select(
                                    [](const PagedItemsState& s) { return s.isLoading(); }));
    // Example: at the root, with the place settled, a refresh sets listingBusy, and the shown rows
    // stay until it ends. For a place not yet shown, this path shows the loading message instead.
    if (entries.isLoading() || (listingBusy && settled_)) {
        // A reload of the place shown keeps its rows until the new ones land.
        if (!shownHere) {
            showContent(Content::loading);
        }
        return;
    }
    const bool settledBefore = settled_;
    // The place counts as settled once the listing is no longer busy.
    settled_ = !listingBusy;
    if (entries.hasError()) {
        // The place stays known, so that its reload keeps the failure shown.
        model_.update({}, place);
        showBanner(std::nullopt);
        showContent(Content::error, plainFailureReason(entries.error()));
        return;
    }
    // The arriving flag is true only while the root's listing is still busy and the place has not
    // yet settled, which is when chunks are arriving for the first time.
    applyEntries(entries.requireValue(), place, !settledBefore && listingBusy);
    // The items that could not be listed, and a project list that fell
    // back, are said: over the rows that did load, or in place of them.
    const std::optional<QString> itemsFailure = ref.watch(listViewItemsFailureProvider);
    const std::optional<QString> spacesFailure = ref.watch(listViewSpacesFailureProvider);
    const std::optional<QString> projectsFailure = ref.watch(projectsLoadFailureProvider);
    // Rows present: item failures take precedence over space failures in the banner. A project
    // failure is never shown over rows.
    if (model_.rowCount() > 0) {
        if (itemsFailure) {
            showBanner(QStringLiteral("Error loading items"), *itemsFailure);
        } else if (spacesFailure) {
            showBanner(QStringLiteral("Error loading spaces"), *spacesFailure);
        } else {
            showBanner(std::nullopt);
        }
        showContent(Content::rows);
        return;
    }
    showBanner(std::nullopt);
    // No rows: the first failure among items, spaces and projects, in that order, takes the place
    // of the rows.
    if (const std::optional<QString> failure =
            itemsFailure ? itemsFailure : (spacesFailure ? spacesFailure : projectsFailure)) {
        showContent(Content::error, *failure);
        return;
    }
    showContent(Content::empty);
}

// The first row in view stays where it was: found again by its key after
// the merge (or the next row in view that is still there).
void MediaList::applyEntries(const QList<ListViewEntry>& entries, const ListPlace& place,
                             bool arriving) {
    // tree_ was created as a ListTree in rebuild, so the cast holds.
    auto* tree = static_cast<ListTree*>(tree_);
    QList<ListViewEntry> anchors;
    int anchorRow = -1;
    int anchorTop = 0;
    // An anchor is taken only when refreshing the place already shown, with rows visible; a new
    // place simply scrolls to the top.
    if (model_.place() == place && model_.rowCount() > 0 && tree_->isVisible()) {
        // The row at the top of the viewport, possibly partly scrolled out of view.
        const QModelIndex first = tree_->indexAt(QPoint(1, 0));
        if (first.isValid()) {
            anchorRow = first.row();
            anchorTop = tree_->visualRect(first).top();
            // The rows that fit, plus two for partial rows. With a 440-pixel viewport that is 10 +
            // 2 = 12 anchors, in case the top ones are gone after the merge.
            const int inView = tree_->viewport()->height() / kRowHeight + 2;
            for (int k = 0; k < inView && anchorRow + k < model_.rowCount(); ++k) {
                anchors.append(model_.entryAt(anchorRow + k));
            }
        }
    }
    const bool samePlace = model_.place() == place;
    // While the root's first listing arrives chunk by chunk, replace is used; otherwise update
    // merges into the current rows.
    if (samePlace && arriving && model_.rowCount() > 0) {
        // The first listing of the root, chunk by chunk: each chunk's rows are
        // sorted in among the others.
        model_.replace(entries, place);
    } else {
        model_.update(entries, place);
    }
    if (!samePlace) {
        tree_->scrollToTop();
    }
    for (int k = 0; k < anchors.size(); ++k) {
        // Looks for the anchor's key, starting near its old row. Example: anchor row 10 had top
        // −20, and k = 0 is found at row 13, so the value becomes 13 × 44 + 20 = 592, putting row
        // 13's top at −20 again.
        const int row = model_.rowWithKeyOf(anchors.at(k), anchorRow + k);
        if (row >= 0) {
            // Lays out the rows first so the scroll bar's maximum reflects the new row count;
            // otherwise setValue would be clamped to the old range.
            tree->layoutNow();
            tree_->verticalScrollBar()->setValue(row * kRowHeight - (anchorTop + k * kRowHeight));
            break;
        }
    }
}

void MediaList::showBanner(const std::optional<QString>& title, const QString& reason) {
    // Kept so that bannerText and the appearance watcher can read back what is shown.
    bannerFailure_ = title;
    banner_->setVisible(title.has_value());
    if (!title) {
        return;
    }
    QPalette palette = banner_->palette();
    // The palette is set on every call, so the appearance watcher's call picks up the new theme's
    // colour.
    palette.setColor(QPalette::Window, QuovexTheme::of(this).surfaceAlt1);
    banner_->setPalette(palette);
    banner_->setFailure(*title, reason);
}

void MediaList::showContent(Content content, const QString& errorText) {
    // Remembered for rebuild's shownHere test and for reapplying after a theme change.
    content_ = content;
    const bool rows = content == Content::rows;
    const bool failed = content == Content::error;
    header_->setVisible(rows);
    tree_->setVisible(rows);
    message_->setVisible(!rows && !failed);
    failure_->setVisible(failed);
    if (failed) {
        // The title is always the same; only the reason changes.
        failure_->setFailure(QStringLiteral("Error loading content"), errorText);
        return;
    }
    if (rows) {
        return;
    }
    const QuovexColors& colors = QuovexTheme::of(this);
    QString icon;
    QString title;
    QString body;
    switch (content) {
        case Content::signIn:
            icon = QStringLiteral("lock_outline");
            title = QStringLiteral("Sign in to browse your assets");
            body = QStringLiteral(
                "Sign in via the profile icon, or set a Tenant ID\nin Settings to browse public "
                "projects anonymously.");
            break;
        case Content::loading:
            title = QStringLiteral("Loading...");
            break;
        case Content::error:
            break;
        case Content::empty:
            // At the root no space path is chosen yet, so the empty message asks for a project
            // rather than calling the space empty.
            if (spacePath_.isEmpty()) {
                icon = QStringLiteral("arrow_upward");
                title = QStringLiteral("Select a project to browse");
            } else {
                icon = QStringLiteral("folder_open");
                title = QStringLiteral("Empty space");
            }
            break;
        case Content::rows:
            break;
    }
    spinner_->setVisible(content == Content::loading);
    messageIcon_->setVisible(!icon.isEmpty());
    // Fonts and colours are set on every call so that scale and theme changes reach the labels
    // when the appearance watcher calls again.
    messageIcon_->setFont(materialIconFont(48));
    messageIcon_->setText(icon);
    messageTitle_->setFont(scaledFont(16, QFont::Medium));
    messageTitle_->setText(title);
    messageBody_->setFont(scaledFont(13));
    messageBody_->setText(body);
    messageBody_->setVisible(!body.isEmpty());
    colour(messageIcon_, colors.textSubtle);
    colour(messageTitle_, colors.textSecondary);
    colour(messageBody_, colors.textMuted);
}

void MediaList::styleScrollBar() {
    styleFlatScrollBar(tree_->verticalScrollBar(), QuovexTheme::of(this));
}

bool MediaList::eventFilter(QObject* watched, QEvent* event) {
    // The header is told of every resize and repaints only when its columns or the viewport width
    // actually changed.
    if ((watched == tree_ || watched == tree_->viewport()) && event->type() == QEvent::Resize) {
        static_cast<ItemListHeader*>(header_)->follow();
    }
    return QWidget::eventFilter(watched, event);
}

void MediaList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows and hides caused by the application count, not those coming from the window
    // system, such as minimising.
    if (!event->spontaneous()) {
        container_.read(listViewShownProvider.notifier()).setState(true);
    }
    // Relative dates age while the list is shown.
    minuteTimer_ = clock_.periodic(kLabelRefresh, [this] { tree_->viewport()->update(); });
}

void MediaList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        container_.read(listViewShownProvider.notifier()).setState(false);
    }
    minuteTimer_.cancel();
}

void MediaList::_onScroll() {
    const QScrollBar* bar = tree_->verticalScrollBar();
    // Only at the root, and only near the end. With a maximum of 3000, values from 2800 up trigger
    // a request.
    if (!spacePath_.isEmpty() || bar->value() < bar->maximum() - kNearEndPx) {
        return;
    }
    // Not inside the layout pass that moved the position: after it.
    QPointer<MediaList> self(this);
    // The guard covers the widget being destroyed, or having moved into a space, before the
    // microtask runs.
    platform::scheduleMicrotask([self] {
        if (self && self->spacePath_.isEmpty()) {
            self->container_.read(pagedItemsProvider.notifier()).loadNextPage();
        }
    });
}

void MediaList::_onClicked(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    // A click on a space row does nothing; only items become selected.
    if (const auto* item = std::get_if<ItemEntry>(&model_.entryAt(index.row()))) {
        container_.read(listViewSelectionNotifierProvider.notifier()).selectItem(item->entry);
    }
}

void MediaList::_onDoubleClicked(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    if (const auto* space = std::get_if<SpaceEntry>(&model_.entryAt(index.row()))) {
        // A double-click on an item does nothing; only spaces open.
        _navigateToSpace(space->entry);
    }
}

void MediaList::_navigateToSpace(const SpaceListEntry& entry) {
    // The first path segment is dropped: "a/b/c" becomes ["b", "c"]. A path of one segment or
    // fewer leaves the current space unchanged.
    const QStringList parts = entry.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() <= 1) {
        return;
    }
    // The selection is cleared before the space path changes, so no item from the old place stays
    // selected.
    container_.read(listViewSelectionNotifierProvider.notifier()).clearAll();
    container_.read(selectedSpacePathProvider.notifier()).setState(parts.mid(1));
}

}  // namespace quovex::app
