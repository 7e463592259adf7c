/*
 * Builds the search-and-filter strip and the breadcrumb strip. SearchFilterBar lays out a
 * SearchInput, a horizontally scrolling row of FilterButton pills, and a ChipWrap of committed
 * terms. Its build reads the query, chips, filters and view mode from providers and pushes them
 * into these widgets, while taps and edits write back through the same providers' notifiers; state
 * thus goes provider, build, widgets, notifier, and back to the provider. Pill visibility and the
 * field's minimum width are recomputed on resize, on each build, and whenever the pill row's
 * layout asks after a text-size change. BreadcrumbBar rebuilds its crumbs from the path provider,
 * keeps widgets whose position and label are unchanged, and deletes the rest later.
 */
#include "app/views/header/search_filter_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <vector>

#include "app/models/media_filter_type.h"
#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/tappable.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

// The pills show only when the inner width is above this; at exactly 400 they are hidden.
constexpr int PILLS_MIN_INNER_WIDTH = 400;
// The search field's least width beside the pills; below it the pills scroll.
constexpr int FIELD_LEAST_WIDTH = 120;
constexpr int ROW_GAP = 10;
constexpr int FIELD_HEIGHT = 36;
constexpr int PILL_HEIGHT = 30;
constexpr int PILL_PADDING = 10;
constexpr int PILL_GAP = 6;
constexpr int CHIP_HEIGHT = 26;
constexpr int CHIP_PADDING = 10;
constexpr int CHIP_GAP = 6;
constexpr int CHIP_CROSS = 14;
constexpr int BAR_VERTICAL_PADDING = 8;
constexpr int CRUMB_BAR_HEIGHT = 32;
constexpr double TEXT_PX = 13;
constexpr double SMALL_TEXT_PX = 12;
constexpr double ICON_PX = 18;
constexpr double SMALL_ICON_PX = 16;
constexpr double CROSS_ICON_PX = 14;

const QString SEARCH_HINT = QStringLiteral("Search by prompt, model, LoRA, seed, or filename...");

// A row with no margins, so the owner's own paint and padding decide the spacing.
QHBoxLayout* bareRow(QWidget* owner, int spacing = 0) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void fillRoundedBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                    const QColor& border) {
    QPainterPath box;
    // The half-pixel inset keeps the one-pixel border on pixel centres and fully inside `rect`.
    box.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(box, fill);
    painter.setPen(border);
    painter.drawPath(box);
}

// A quick-filter pill: an icon and a label, drawn in the accent colour while
// selected.
class FilterButton : public Tappable {
  public:
    FilterButton(QString icon, QString label, QWidget* parent = nullptr)
        : Tappable({}, parent), icon_(std::move(icon)), label_(std::move(label)) {
        setObjectName(label_);
        setFixedHeight(PILL_HEIGHT);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The tap callback is always replaced, because each build captures fresh state, but a repaint
    // happens only when the selection changes. updateGeometry lets the row read a sizeHint that
    // follows the current scaled font.
    void setFields(bool isSelected, std::function<void()> onTap) {
        setOnTap(std::move(onTap));
        if (isSelected != isSelected_) {
            isSelected_ = isSelected;
            update();
        }
        updateGeometry();
    }
    bool isSelected() const { return isSelected_; }

    QSize sizeHint() const override {
        const int text =
            QFontMetrics(scaledFont(SMALL_TEXT_PX, QFont::Medium)).horizontalAdvance(label_);
        // Padding on both sides plus icon plus a 6 px gap plus text: a label 40 px wide gives 10*2
        // + 16 + 6 + 40 = 82.
        return {PILL_PADDING * 2 + static_cast<int>(SMALL_ICON_PX) + 6 + text, PILL_HEIGHT};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& c = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor content = isSelected_ ? argb(0xFFFFFFFF) : c.textSecondary;
        // A radius of half the height gives fully round ends.
        fillRoundedBox(painter, rect(), height() / 2.0,
                       isSelected_ ? brand::accent : c.cardBackground,
                       isSelected_ ? brand::accent : c.inputBorder);
        drawMaterialIcon(painter, QRectF(PILL_PADDING, 0, SMALL_ICON_PX, height()), icon_, content,
                         SMALL_ICON_PX);
        painter.setPen(content);
        painter.setFont(scaledFont(SMALL_TEXT_PX, QFont::Medium));
        painter.drawText(
            rect().adjusted(PILL_PADDING + static_cast<int>(SMALL_ICON_PX) + 6, 0, 0, 0),
            Qt::AlignVCenter | Qt::AlignLeft, label_);
    }

  private:
    QString icon_;
    QString label_;
    bool isSelected_ = false;
};

// The committed chips, wrapped over as many lines as they need, each with a
// small cross that deletes it.
class ChipWrap : public QWidget {
  public:
    explicit ChipWrap(std::function<void(const QString&)> onDelete, QWidget* parent = nullptr)
        : QWidget(parent), onDelete_(std::move(onDelete)) {
        setObjectName(QStringLiteral("searchChips"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setChips(const QStringList& chips) {
        if (chips != chips_) {
            chips_ = chips;
            updateGeometry();
            update();
        }
    }
    const QStringList& chips() const { return chips_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const std::vector<QRect> boxes = layoutChips(width);
        // QRect::bottom is top + height - 1, hence the +1. One line of chips gives 26; two lines
        // give 26 + 6 + 26 = 58; no chips give 0.
        return boxes.empty() ? 0 : boxes.back().bottom() + 1;
    }
    // The hint is the height the chips would need at a nominal 200 px width; the layout asks
    // heightForWidth for the real width.
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

    // Where the chip at `index` and its cross are drawn, for the current width.
    QRect chipRect(int index) const { return layoutChips(width()).at(index); }
    static QRect crossRect(const QRect& chip) {
        // For a chip at x 0 and 100 wide, right() is 99, so the cross spans x 79 to 92 over the
        // chip's full height.
        return {chip.right() - CHIP_PADDING - CHIP_CROSS + 4, chip.top(), CHIP_CROSS,
                chip.height()};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& c = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const std::vector<QRect> boxes = layoutChips(width());
        const QFont font = scaledFont(SMALL_TEXT_PX);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const QRect& box = boxes[i];
            fillRoundedBox(painter, box, box.height() / 2.0, c.surface, c.inputBorder);
            painter.setPen(c.textPrimary);
            painter.setFont(font);
            // The text area leaves out both paddings and the cross, and the label is elided to
            // fit, so a chip capped at the full width still shows its cross.
            const QRect text = box.adjusted(CHIP_PADDING, 0, -CHIP_PADDING - CHIP_CROSS, 0);
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetrics(font).elidedText(chips_[static_cast<int>(i)],
                                                           Qt::ElideRight, text.width()));
            drawMaterialIcon(painter, crossRect(box), QStringLiteral("close"), c.textSubtle,
                             CROSS_ICON_PX);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const std::vector<QRect> boxes = layoutChips(width());
        for (size_t i = 0; i < boxes.size(); ++i) {
            // The hit area reaches 3 px past the cross on each side. Only the first chip hit is
            // deleted, and a release anywhere else does nothing.
            if (crossRect(boxes[i]).adjusted(-3, 0, 3, 0).contains(event->position().toPoint())) {
                onDelete_(chips_[static_cast<int>(i)]);
                return;
            }
        }
    }

  private:
    // Places chips greedily, left to right. A chip moves to a new line only when it is not already
    // first on its line, so no line is ever left empty. At width 200, chips 120 and 90 wide land
    // at (0,0) and (0,32), because 126 + 90 exceeds 200.
    std::vector<QRect> layoutChips(int width) const {
        std::vector<QRect> boxes;
        const QFontMetrics metrics(scaledFont(SMALL_TEXT_PX));
        int x = 0;
        int y = 0;
        for (const QString& chip : chips_) {
            // Natural width is both paddings, the cross, 4 px and the text, capped at the
            // available width so one long chip fills a line instead of overflowing it.
            const int w = std::min(
                width, 2 * CHIP_PADDING + CHIP_CROSS + 4 + metrics.horizontalAdvance(chip));
            if (x > 0 && x + w > width) {
                x = 0;
                y += CHIP_HEIGHT + CHIP_GAP;
            }
            boxes.emplace_back(x, y, w, CHIP_HEIGHT);
            x += w + CHIP_GAP;
        }
        return boxes;
    }

    std::function<void(const QString&)> onDelete_;
    QStringList chips_;
};

// The text field of the search: every edit goes to onChanged, Enter commits
// the trimmed text as a chip.
class SearchInput : public QWidget {
  public:
    SearchInput(ProviderContainer& container, std::function<void(const QString&)> onChanged,
                QWidget* parent = nullptr)
        : QWidget(parent),
          container_(container),
          onChanged_(std::move(onChanged)),
          consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
        setObjectName(QStringLiteral("SearchInput"));
        setFixedHeight(FIELD_HEIGHT);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // textEdited fires only for user edits, not for setText, so the query pushed in by build
        // does not echo back into the provider.
        QObject::connect(controller_, &QLineEdit::textEdited, this,
                         [this](const QString& text) { onChanged_(text); });
        QObject::connect(controller_, &QLineEdit::returnPressed, this,
                         [this] { _addChipFromInput(); });
        watchAppearance(this, [this] { restyle(); });
        restyle();
    }

    // The query from the parent; the field takes it only when it differs.
    void setText(const QString& text) {
        // Skipping an equal text keeps the cursor and selection where they are while the provider
        // echoes back what the user just typed.
        if (text != controller_->text()) {
            controller_->setText(text);
            controller_->setCursorPosition(static_cast<int>(text.size()));
        }
        // text_ is updated even when the field is left alone, so the clear button always follows
        // the provider's query.
        text_ = text;
        updateClearButton();
    }

    // Its least width beside the pills; the row gives it whatever is more.
    QSize sizeHint() const override { return {FIELD_LEAST_WIDTH, FIELD_HEIGHT}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& c = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRoundedBox(painter, rect(), 8, c.cardBackground,
                       controller_->hasFocus() ? brand::accent : c.inputBorder);
        drawMaterialIcon(painter, QRectF(10, 0, ICON_PX, height()), QStringLiteral("search"),
                         c.textSubtle, ICON_PX);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == controller_ &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            // The border colour depends on the field's focus, so a focus change needs a repaint.
            update();
        }
        // Control+A selects the field's text; the window's select-all never sees it.
        if (watched == controller_ &&
            (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods =
                key->modifiers() & ~Qt::KeypadModifier & ~Qt::GroupSwitchModifier;
            if (key->key() == Qt::Key_A && mods == Qt::ControlModifier) {
                event->accept();
                if (event->type() == QEvent::KeyPress) {
                    controller_->setSelection(0, static_cast<int>(controller_->text().size()));
                }
                return true;
            }
        }
        return false;
    }

  private:
    void build(WidgetRef& ref) {
        // The clear button also shows when chips exist and the field is empty.
        chipsShown_ = !ref.watch(searchChipsProvider).isEmpty();
        // Ties the field to the shared focus node that the window's focus-search shortcut asks for
        // focus.
        ref.watch(searchFocusNodeProvider)->attach(controller_);
        updateClearButton();
    }

    void updateClearButton() { clear_->setVisible(!text_.isEmpty() || chipsShown_); }

    // The term is trimmed, and empty input is ignored. A duplicate is not added, but the field is
    // still cleared: "  cat " with chips [cat] adds nothing and empties the field.
    void _addChipFromInput() {
        const QString term = controller_->text().trimmed();
        if (term.isEmpty()) {
            return;
        }
        const QStringList chips = container_.read(searchChipsProvider);
        if (!chips.contains(term)) {
            container_.read(searchChipsProvider.notifier()).setState(chips + QStringList{term});
        }
        controller_->clear();
        // clear() emits no textEdited, so the query is reset by hand; without it the provider
        // would keep the old text.
        onChanged_(QString());
        container_.read(searchFocusNodeProvider)->requestFocus();
    }

    // Empties the chips and the query but leaves the type and date filters; the Clear pill resets
    // those too.
    void clearAll() {
        container_.read(searchChipsProvider.notifier()).setState(QStringList());
        controller_->clear();
        onChanged_(QString());
    }

    void restyle() {
        const QuovexColors& c = QuovexTheme::of(this);
        controller_->setFont(scaledFont(TEXT_PX));
        // A transparent, borderless field lets the painted rounded box and search icon show
        // through.
        controller_->setStyleSheet(
            QStringLiteral("QLineEdit { background: transparent; border: 0; color: %1;"
                           " selection-background-color: %2; }")
                .arg(c.textPrimary.name(QColor::HexArgb), brand::accent.name()));
        QPalette palette = controller_->palette();
        palette.setColor(QPalette::PlaceholderText, c.textHint);
        controller_->setPalette(palette);
        update();
    }

    ProviderContainer& container_;
    std::function<void(const QString&)> onChanged_;
    QString text_;
    bool chipsShown_ = false;
    // Members are built in declaration order. layout_ must come before controller_ and clear_,
    // whose lambdas add to it. consumer_ is last, so the field and clear button already exist when
    // it is built with the build callback.
    QHBoxLayout* layout_ = [this] {
        auto* layout = new QHBoxLayout(this);
        // The left margin of 10 + 18 + 8 = 36 leaves room for the search icon that paintEvent
        // draws.
        layout->setContentsMargins(10 + static_cast<int>(ICON_PX) + 8, 0, 6, 0);
        layout->setSpacing(4);
        return layout;
    }();
    QLineEdit* controller_ = [this] {
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("searchField"));
        field->setPlaceholderText(SEARCH_HINT);
        field->setFrame(false);
        field->installEventFilter(this);
        layout_->addWidget(field, 1);
        return field;
    }();
    QWidget* clear_ = [this] {
        // The clear button reuses the pill widget with no label, so only its icon shows at 24 by
        // 24.
        auto* button = new FilterButton(QStringLiteral("close"), QString(), this);
        button->setObjectName(QStringLiteral("clearSearch"));
        button->setFixedSize(24, 24);
        button->setFields(false, [this] { clearAll(); });
        layout_->addWidget(button);
        return button;
    }();
    platform::state::Consumer consumer_;
};

struct PillSpec {
    const char* label;
    const char* icon;
    std::optional<MediaFilterType> filter;  // none: Clear
    bool gridOnly;
};

// build looks up each pill by its index here, so this order must match the order in which Parts
// creates the buttons.
constexpr PillSpec PILLS[] = {
    {"Clear", "filter_alt_off", std::nullopt, false},
    {"Images", "image", MediaFilterType::images, true},
    {"Videos", "movie", MediaFilterType::videos, true},
    {"Today", "today", MediaFilterType::today, false},
    {"Week", "date_range", MediaFilterType::week, false},
};

// A crumb: the project (folder icon, accent, semi-bold) or a space.
class QuovexBreadcrumbItem : public Tappable {
  public:
    QuovexBreadcrumbItem(QString label, bool isRoot, std::function<void()> onTap,
                         QWidget* parent = nullptr)
        : Tappable(std::move(onTap), parent), label_(std::move(label)), isRoot_(isRoot) {
        setObjectName(QStringLiteral("crumb"));
        setAccessibleName(label_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    const QString& label() const { return label_; }

    QSize sizeHint() const override {
        const int text = QFontMetrics(font()).horizontalAdvance(label_);
        // Text plus 4 px on each side, plus the icon and its gap for the root crumb.
        return {text + 8 + (isRoot_ ? static_cast<int>(SMALL_ICON_PX) + 4 : 0), CRUMB_BAR_HEIGHT};
    }

  protected:
    QFont font() const {
        return scaledFont(SMALL_TEXT_PX, isRoot_ ? QFont::DemiBold : QFont::Normal);
    }

    void paintEvent(QPaintEvent*) override {
        const QuovexColors& c = QuovexTheme::of(this);
        QPainter painter(this);
        int x = 4;
        if (isRoot_) {
            drawMaterialIcon(painter, QRectF(x, 0, SMALL_ICON_PX, height()),
                             QStringLiteral("folder"), brand::accent, SMALL_ICON_PX);
            x += static_cast<int>(SMALL_ICON_PX) + 4;
        }
        painter.setFont(font());
        painter.setPen(isRoot_ ? brand::accent : c.textSecondary);
        painter.drawText(rect().adjusted(x, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label_);
    }

  private:
    QString label_;
    bool isRoot_;
};

// The chevron between two crumbs.
class BreadcrumbSeparator : public QWidget {
  public:
    explicit BreadcrumbSeparator(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("crumbSeparator"));
        setFixedSize(static_cast<int>(SMALL_ICON_PX), CRUMB_BAR_HEIGHT);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawMaterialIcon(painter, rect(), QStringLiteral("chevron_right"),
                         QuovexTheme::of(this).textHint, SMALL_ICON_PX);
    }
};

// A scroller as wide as its content wants now: QScrollArea keeps the hint of
// the content it was given, which misses a text-size change of the pills.
class ContentWideScroller : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override {
        // Width comes from the content's current hint and height from QScrollArea, so a pill
        // text-size change reaches the row.
        return widget() ? QSize(widget()->sizeHint().width(), QScrollArea::sizeHint().height())
                        : QScrollArea::sizeHint();
    }
};

QScrollArea* horizontalScroller(QWidget* content, QWidget* parent) {
    auto* scroller = new ContentWideScroller(parent);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content stretches to the viewport when there is room. With both bars off, no scroll bar
    // takes space from the fixed-height row.
    scroller->setWidgetResizable(true);
    scroller->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroller->setWidget(content);
    return scroller;
}

}  // namespace

struct SearchFilterBar::Parts {
    // Edits go straight to the query provider, and a chip's cross removes that chip from the chips
    // provider.
    Parts(SearchFilterBar* bar, ProviderContainer& container)
        : input(new SearchInput(
              container,
              [&container](const QString& text) {
                  container.read(searchQueryProvider.notifier()).setState(text);
              },
              bar)),
          chips(new ChipWrap(
              [&container](const QString& chip) {
                  QStringList next = container.read(searchChipsProvider);
                  // removeOne drops the first equal entry; _addChipFromInput never adds a
                  // duplicate, so that is the only one.
                  next.removeOne(chip);
                  container.read(searchChipsProvider.notifier()).setState(next);
              },
              bar)) {
        auto* column = new QVBoxLayout(bar);
        column->setContentsMargins(HORIZONTAL_PADDING, BAR_VERTICAL_PADDING, HORIZONTAL_PADDING,
                                   BAR_VERTICAL_PADDING);
        column->setSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(ROW_GAP);
        row->addWidget(input, 1);
        auto* pillRow = new QWidget;
        auto* pillLayout = bareRow(pillRow, PILL_GAP);
        for (const PillSpec& spec : PILLS) {
            auto* pill = new FilterButton(QString::fromLatin1(spec.icon),
                                          QString::fromLatin1(spec.label), pillRow);
            pillLayout->addWidget(pill);
            pills.push_back(pill);
        }
        pillsArea = horizontalScroller(pillRow, bar);
        pillsArea->setObjectName(QStringLiteral("filterPills"));
        pillsArea->setFixedHeight(PILL_HEIGHT);
        pillsArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The pills' widths follow their text size, which reaches the scroller
        // only through the row's layout requests.
        pillRow->installEventFilter(bar);
        // Stretch 0 against the field's 1 makes the field take every spare pixel.
        row->addWidget(pillsArea, 0);
        column->addLayout(row);
        column->addWidget(chips);
    }

    SearchInput* input;
    ChipWrap* chips;
    QScrollArea* pillsArea = nullptr;
    std::vector<FilterButton*> pills;
};

SearchFilterBar::SearchFilterBar(ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      parts_(std::make_unique<Parts>(this, container)),
      consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
    // The pills' hints follow the text size, which their row's layout learns
    // only from them; its layout request then sizes the scroller.
    watchAppearance(this, [this] {
        for (FilterButton* pill : parts_->pills) {
            pill->updateGeometry();
        }
    });
}

SearchFilterBar::~SearchFilterBar() = default;

void SearchFilterBar::paintEvent(QPaintEvent*) {
    const QuovexColors& c = QuovexTheme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), c.panelBackground);
    painter.fillRect(QRect(0, height() - 1, width(), 1), c.borderSubtle);
}

void SearchFilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updatePillsVisibility();
}

bool SearchFilterBar::eventFilter(QObject* watched, QEvent* event) {
    // parts_ is checked because the filter is installed inside Parts' constructor, before parts_
    // is set, so an early LayoutRequest would find it null.
    if (event->type() == QEvent::LayoutRequest && parts_ &&
        watched == parts_->pillsArea->widget()) {
        updatePillsVisibility();
    }
    // The filter only observes; it never consumes the event.
    return QWidget::eventFilter(watched, event);
}

void SearchFilterBar::updatePillsVisibility() {
    QScrollArea* area = parts_->pillsArea;
    // An inner width of 400 hides the pills; 401 shows them.
    const bool shown = innerWidth() > PILLS_MIN_INNER_WIDTH;
    area->setVisible(shown);
    // The scroller is capped at the pills' own width, so it never grows past them and any extra
    // width goes to the field.
    area->setMaximumWidth(area->sizeHint().width());
    area->updateGeometry();
    // Beside the pills the field keeps its least width, which is also its
    // hint: the row's layout takes what is missing from the pills, which
    // scroll, and gives what is left over to the field.
    parts_->input->setMinimumWidth(shown ? FIELD_LEAST_WIDTH : 0);
}

void SearchFilterBar::build(WidgetRef& ref) {
    // Only the grid flag is read from the browser state.
    const bool isGridView = ref.watch(browserProvider.select(&BrowserState::isGridView));
    const QString query = ref.watch(searchQueryProvider);
    const QStringList chips = ref.watch(searchChipsProvider);
    const MediaFilters filters = ref.watch(mediaFiltersProvider);

    parts_->input->setText(query);
    ProviderContainer* container = &container_;
    for (size_t i = 0; i < std::size(PILLS); ++i) {
        const PillSpec& spec = PILLS[i];
        FilterButton* pill = parts_->pills[i];
        // Images and Videos appear only in grid view; Clear, Today and Week always show.
        pill->setVisible(isGridView || !spec.gridOnly);
        if (!spec.filter) {
            // Clear looks selected only when there are no filters, no chips and no query, and
            // tapping it resets all three.
            pill->setFields(filters.isEmpty() && chips.isEmpty() && query.isEmpty(), [container] {
                container->read(mediaFiltersProvider.notifier()).setState(MediaFilters());
                container->read(searchChipsProvider.notifier()).setState(QStringList());
                container->read(searchQueryProvider.notifier()).setState(QString());
            });
            continue;
        }
        const MediaFilterType filter = *spec.filter;
        pill->setFields(filters.contains(filter), [container, filter] {
            MediaFilters next = container->read(mediaFiltersProvider);
            // Toggles the filter: it is removed if present, otherwise inserted. Starting from
            // {images}, tapping Videos gives {images, videos}, and tapping Images then gives
            // {videos}.
            if (!next.remove(filter)) {
                next.insert(filter);
            }
            container->read(mediaFiltersProvider.notifier()).setState(next);
        });
    }
    parts_->chips->setChips(chips);
    // Hidden when empty, so the column keeps no empty row below the field.
    parts_->chips->setVisible(!chips.isEmpty());
    updatePillsVisibility();
}

struct BreadcrumbBar::Parts {
    explicit Parts(BreadcrumbBar* bar) {
        auto* row = bareRow(bar, 8);
        row->setContentsMargins(SearchFilterBar::HORIZONTAL_PADDING, 0,
                                SearchFilterBar::HORIZONTAL_PADDING, 0);
        crumbRow = new QWidget;
        crumbLayout = bareRow(crumbRow, 2);
        // This trailing stretch keeps the crumbs left-aligned; crumbs are inserted before it by
        // index.
        crumbLayout->addStretch(1);
        row->addWidget(horizontalScroller(crumbRow, bar), 1);
        count = new QLabel(bar);
        count->setObjectName(QStringLiteral("itemCount"));
        row->addWidget(count);
    }

    QWidget* crumbRow;
    QHBoxLayout* crumbLayout;
    QLabel* count;
    // Crumbs and their separators, keyed by position and label.
    std::vector<std::pair<QString, QWidget*>> crumbs;
};

BreadcrumbBar::BreadcrumbBar(ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      parts_(std::make_unique<Parts>(this)),
      consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
    setFixedHeight(CRUMB_BAR_HEIGHT);
    // An appearance change schedules a rebuild, so the item count picks up the new font and
    // colours.
    watchAppearance(this, [this] { consumer_.scheduleUpdate(); });
}

BreadcrumbBar::~BreadcrumbBar() = default;

void BreadcrumbBar::paintEvent(QPaintEvent*) {
    const QuovexColors& c = QuovexTheme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), c.headerBackground);
    painter.fillRect(QRect(0, height() - 1, width(), 1), c.borderSubtle);
}

void BreadcrumbBar::build(WidgetRef& ref) {
    const bool authenticated = ref.watch(isAuthenticatedProvider);
    // Signed out, the path is not read and no crumbs are shown.
    const QStringList entries = authenticated ? ref.watch(breadcrumbPathProvider) : QStringList();
    const int count = ref.watch(itemCountProvider);

    ProviderContainer* container = &ref.container();
    std::vector<std::pair<QString, QWidget*>> next;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        // The key joins position and label, such as "1:Renders", so the same label at another
        // depth gets its own widget.
        const QString key = QStringLiteral("%1:%2").arg(k).arg(entries[k]);
        const auto onTap = [container, k] {
            // Always a new list, also when it equals the current path.
            const QStringList path = container->read(selectedSpacePathProvider);
            container->read(selectedSpacePathProvider.notifier())
                .setState(QStringList(path.begin(), path.begin() + std::min(k, path.size())));
        };
        auto found = std::find_if(parts_->crumbs.begin(), parts_->crumbs.end(),
                                  [&](const auto& entry) { return entry.first == key; });
        if (found != parts_->crumbs.end()) {
            // A reused crumb gets a fresh callback. At k > 0 it was stored right after its own
            // separator, so found[-1] is that separator and is kept with it.
            static_cast<QuovexBreadcrumbItem*>(found->second)->setOnTap(onTap);
            if (k > 0) {
                next.emplace_back(found[-1]);
            }
            next.emplace_back(*found);
            continue;
        }
        if (k > 0) {
            next.emplace_back(key + QStringLiteral(">"), new BreadcrumbSeparator(parts_->crumbRow));
        }
        next.emplace_back(key,
                          new QuovexBreadcrumbItem(entries[k], k == 0, onTap, parts_->crumbRow));
    }
    // Widgets left out of the new list are hidden at once and deleted later, so a crumb whose tap
    // may have led to this rebuild is not destroyed within its own handler.
    for (auto& [key, widget] : parts_->crumbs) {
        if (std::none_of(next.begin(), next.end(),
                         [&](const auto& entry) { return entry.second == widget; })) {
            widget->hide();
            widget->deleteLater();
        }
    }
    parts_->crumbs = std::move(next);
    // Each widget is removed and reinserted at its index, so the layout order matches the path and
    // the stretch stays last.
    for (size_t i = 0; i < parts_->crumbs.size(); ++i) {
        QWidget* widget = parts_->crumbs[i].second;
        parts_->crumbLayout->removeWidget(widget);
        parts_->crumbLayout->insertWidget(static_cast<int>(i), widget);
        widget->show();
    }

    const QuovexColors& c = QuovexTheme::of(this);
    // The count is plain text with no singular form, so 1 shows as "1 items".
    parts_->count->setText(QString::number(count) + QStringLiteral(" items"));
    parts_->count->setFont(scaledFont(SMALL_TEXT_PX));
    QPalette palette = parts_->count->palette();
    palette.setColor(QPalette::WindowText, c.textMuted);
    parts_->count->setPalette(palette);
}

}  // namespace quovex::app
