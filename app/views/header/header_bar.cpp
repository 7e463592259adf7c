/*
 * Builds the application's header bar, one row holding a logo, a browse area and the action
 * widgets made by createHeaderActions. The bar's consumer runs build, which pushes the browser
 * state's grid-view flag and zoom into the toggle and slider, and swaps the browse area between a
 * lock hint and a scrollable row whenever canBrowseProvider flips. The row holds a project
 * drop-down and a cascade of space pickers, one per level of the selected path. Each of these is
 * its own consumer: it watches its own providers and writes choices back through the container's
 * notifiers. Resizing changes how many pickers the cascade shows and which width-dependent actions
 * are visible.
 */
#include "app/views/header/header_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "app/core/utils/failure_reason.h"
#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/project_names_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/selection_providers.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/quovex_logo.h"
#include "app/views/common/spinner.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

// Bounds of the bar's height; the constructor clamps the row's size hint between them.
constexpr int BAR_MIN_HEIGHT = 48;
constexpr int BAR_MAX_HEIGHT = 84;
constexpr int BAR_VERTICAL_PADDING = 2;
constexpr int LOGO_SIZE = 80;
// Every drop-down's width stays within these, and entries are elided to the maximum minus the
// chrome.
constexpr int DROPDOWN_MIN_WIDTH = 100;
constexpr int DROPDOWN_MAX_WIDTH = 180;
constexpr int DROPDOWN_HEIGHT = 32;
// Room the box's padding and arrow take from an entry's label.
constexpr int DROPDOWN_CHROME = 44;
// Gap between the project drop-down and the cascade, and between pickers inside the cascade.
constexpr int PICKER_GAP = 8;
// Size passed to scaledFont for drop-down labels, the chip and the lock hint.
constexpr double TEXT_PX = 13;
constexpr double HINT_ICON_PX = 16;
// Spinner edge; the loading label also loses this much room.
constexpr int SPINNER_SIZE = 14;
// Room the failure's icon, button and margins take beside its text.
constexpr int FAILURE_CHROME = 150;

// The number of space pickers that fit an inner header width (strict limits).
int maxVisibleDepthFor(int innerWidth) {
    // The comparisons are strict: 1001 gives 4 pickers, exactly 1000 gives 3, exactly 800 gives 2.
    if (innerWidth > 1000) {
        return 4;
    }
    return innerWidth > 800 ? 3 : 2;
}

// Cuts text at the right with an ellipsis so it fits width pixels in font.
QString elided(const QString& text, const QFont& font, int width) {
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

// A combo box whose arrow is drawn with the theme's hint colour. Its label
// ends before the arrow, elided when the box is narrower than the entry (the
// least window), with the whole entry as its tooltip then.
class ThemedComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;

    // Right-hand strip kept for the drawn arrow; the label is cut so it never runs into it.
    static constexpr int ARROW_ROOM = 24;

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // With no entry chosen, the box paints its placeholder hint in the palette's placeholder
        // colour instead of the empty current text.
        if (currentIndex() < 0 && !placeholderText().isEmpty()) {
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
            option.currentText = placeholderText();
        }
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The label's room is the edit field's span, cut back to end before the arrow strip.
        // Example: a 150-pixel box whose field runs from 8 to 140 gives min(140, 126) - 8 = 118
        // pixels.
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        const int room = std::min(field.right(), width() - ARROW_ROOM) - field.left();
        // Each entry's data holds its unelided name (see rebuildMenuItemsIfNeeded), so this is the
        // whole name even when the stored label is already elided.
        const QString whole = currentIndex() >= 0 ? currentData().toString() : QString();
        option.currentText =
            fontMetrics().elidedText(option.currentText, Qt::ElideRight, std::max(0, room));
        // An elided name shows whole under the pointer.
        const QString tip = !whole.isEmpty() && option.currentText != whole ? whole : QString();
        // Compared first, so a repaint with an unchanged tip leaves the tooltip untouched.
        if (toolTip() != tip) {
            setToolTip(tip);
        }
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        // The arrow icon is drawn 20 pixels wide in the reserved strip, in the subtle text colour.
        drawMaterialIcon(painter, QRectF(width() - ARROW_ROOM, 0, 20, height()),
                         QStringLiteral("expand_more"), QuovexTheme::of(this).textSubtle, 18);
    }
};

// The drop-down of every choice here. Its menu entries are rebuilt only when
// the list of choices really changed; it never takes the keyboard focus, so
// the window's shortcuts keep working after a choice.
class HeaderDropdown : public QWidget {
  public:
    // The drop-down's whole state; setFields applies all of it at once.
    struct Fields {
        // The chosen entry; nullopt, or a value not among items, leaves the box on its
        // placeholder.
        std::optional<QString> value;
        QStringList items;
        // None: the drop-down offers no choice.
        std::function<void(const QString&)> onChanged;
        // Shown as the placeholder, and beside the spinner while loading.
        QString hint;
        // Swaps the combo box for the spinner box.
        bool isLoading = false;
    };

    // Puts the combo box and the loading box side by side in one zero-margin row; setFields keeps
    // exactly one of them visible.
    explicit HeaderDropdown(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("HeaderDropdown"));
        setFocusPolicy(Qt::NoFocus);
        setMinimumWidth(DROPDOWN_MIN_WIDTH);
        setMaximumWidth(DROPDOWN_MAX_WIDTH);
        setFixedHeight(DROPDOWN_HEIGHT);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        combo_->setFocusPolicy(Qt::NoFocus);
        combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo_->setFixedHeight(DROPDOWN_HEIGHT);
        combo_->setMinimumWidth(DROPDOWN_MIN_WIDTH);
        combo_->setMaximumWidth(DROPDOWN_MAX_WIDTH);
        layout->addWidget(combo_);
        auto* loadingLayout = new QHBoxLayout(loading_);
        loadingLayout->setContentsMargins(10, 0, 10, 0);
        loadingLayout->setSpacing(8);
        loadingLayout->addWidget(new Spinner(SPINNER_SIZE, loading_));
        loadingLayout->addWidget(loadingHint_, 1);
        layout->addWidget(loading_);
        // A user's choice is reported by index into lastItems_, which stays in step with the
        // combo's entries because both are rebuilt together. An index out of range, or a missing
        // callback, is ignored.
        QObject::connect(combo_, &QComboBox::activated, this, [this](int index) {
            if (fields_.onChanged && index >= 0 && index < lastItems_.size()) {
                // The entry's value, whole, whatever its label shows.
                fields_.onChanged(lastItems_[index]);
            }
        });
        // Fonts and colours are reapplied whenever the appearance changes, and once now for the
        // first look.
        watchAppearance(this, [this] { restyle(); });
        restyle();
    }

    // The parent hands over new fields at each of its updates.
    void setFields(Fields fields) {
        // Entries are rebuilt before the current index is set, so the indexOf below searches the
        // new list.
        fields_ = std::move(fields);
        rebuildMenuItemsIfNeeded();
        const QFont font = scaledFont(TEXT_PX);
        // Every entry gets the same label room: 180 - 44 = 136 pixels. The loading label loses the
        // spinner's 14 on top of that.
        const int labelWidth = DROPDOWN_MAX_WIDTH - DROPDOWN_CHROME;
        loading_->setVisible(fields_.isLoading);
        combo_->setVisible(!fields_.isLoading);
        loadingHint_->setText(elided(fields_.hint, font, labelWidth - SPINNER_SIZE));
        // Blocks the combo's signals for the rest of this method, so the placeholder, width and
        // index changes made here emit nothing.
        const QSignalBlocker blocker(combo_);
        // The placeholder is elided to the full label room. The minimum width set next is the
        // hint's width plus chrome, clamped: a 70-pixel hint gives 114, a 20-pixel one is raised
        // to 100 and a 200-pixel one stops at 180.
        combo_->setPlaceholderText(elided(fields_.hint, font, labelWidth));
        // The hint fits as well as the entries do.
        combo_->setMinimumWidth(
            std::clamp(QFontMetrics(font).horizontalAdvance(fields_.hint) + DROPDOWN_CHROME,
                       DROPDOWN_MIN_WIDTH, DROPDOWN_MAX_WIDTH));
        // Index -1 clears the selection and makes the box paint its placeholder. This also happens
        // when the value is no longer among the items.
        const qsizetype selected = fields_.value ? lastItems_.indexOf(*fields_.value) : -1;
        combo_->setCurrentIndex(static_cast<int>(selected));
        // A drop-down with no onChanged is disabled, which is how the error and empty states
        // become read-only.
        combo_->setEnabled(static_cast<bool>(fields_.onChanged));
    }

  private:
    // Skips clearing and re-adding entries when the names are unchanged, so an update with the
    // same list leaves the entries as they are.
    void rebuildMenuItemsIfNeeded() {
        if (sameItems(lastItems_, fields_.items)) {
            return;
        }
        lastItems_ = fields_.items;
        // Blocked so that clear() and addItem() emit no index changes during the rebuild.
        const QSignalBlocker blocker(combo_);
        combo_->clear();
        const QFont font = scaledFont(TEXT_PX);
        for (const QString& item : lastItems_) {
            // The label is elided to 136 pixels here; the item's data keeps the whole name for the
            // tooltip and for onChanged.
            combo_->addItem(elided(item, font, DROPDOWN_MAX_WIDTH - DROPDOWN_CHROME), item);
        }
    }

    static bool sameItems(const QStringList& a, const QStringList& b) {
        // Lists that share storage are equal without comparing elements; otherwise the sizes, then
        // the elements in order, are compared.
        if (a.isSharedWith(b)) {
            return true;
        }
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

    // Builds the combo's and the loading box's style sheets from the current theme colours; the
    // loading box is matched by its object name loadingBox.
    void restyle() {
        const QuovexColors& c = QuovexTheme::of(this);
        const QFont font = scaledFont(TEXT_PX);
        combo_->setFont(font);
        loadingHint_->setFont(font);
        combo_->setStyleSheet(
            QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 6px; padding: 0 8px; }"
                           "QComboBox:disabled { color: %4; }"
                           "QComboBox::drop-down { border: 0; width: 24px; }"
                           "QComboBox QAbstractItemView { background: %5; color: %2;"
                           " selection-background-color: %6; border: 1px solid %7; outline: 0; }")
                .arg(c.cardBackground.name(QColor::HexArgb), c.textPrimary.name(QColor::HexArgb),
                     c.inputBorder.name(QColor::HexArgb), c.textSubtle.name(QColor::HexArgb),
                     c.menuBackground.name(QColor::HexArgb), brand::accent.name(),
                     c.border.name(QColor::HexArgb)));
        // ThemedComboBox::paintEvent reads the placeholder colour from this palette when it draws
        // the hint.
        QPalette hints = combo_->palette();
        hints.setColor(QPalette::PlaceholderText, c.textSubtle);
        combo_->setPalette(hints);
        loading_->setStyleSheet(
            QStringLiteral("QWidget#loadingBox { background: %1; border: 1px solid %2;"
                           " border-radius: 6px; } QLabel { color: %3; background: transparent;"
                           " border: 0; }")
                .arg(c.cardBackground.name(QColor::HexArgb), c.inputBorder.name(QColor::HexArgb),
                     c.textSubtle.name(QColor::HexArgb)));
    }

    // Fields from the last setFields call; the activated handler reads onChanged from here.
    Fields fields_;
    // The names behind the combo's current entries, index for index.
    QStringList lastItems_;
    QComboBox* combo_ = new ThemedComboBox(this);
    QWidget* loading_ = [this] {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("loadingBox"));
        // Needed for the style sheet's background and border to paint on a plain QWidget.
        box->setAttribute(Qt::WA_StyledBackground);
        return box;
    }();
    // Parented to loading_, so it must stay declared after it: members are built in declaration
    // order.
    QLabel* loadingHint_ = new QLabel(loading_);
};

// The project drop-down, by the state of the project names.
class ProjectDropdown : public QWidget {
  public:
    explicit ProjectDropdown(ProviderContainer& container, QWidget* parent = nullptr)
        : QWidget(parent), consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {}

  private:
    static QHBoxLayout* singleRow(QWidget* owner) {
        auto* layout = new QHBoxLayout(owner);
        layout->setContentsMargins(0, 0, 0, 0);
        return layout;
    }

    void build(WidgetRef& ref) {
        // Names keep their earlier value while a reload runs, which the cases below rely on.
        const auto names = ref.watch(projectNamesProvider);
        using Kind = std::decay_t<decltype(names)>::Kind;
        const std::optional<QString> selected = ref.watch(selectedProjectNameProvider);
        ProviderContainer* container = &ref.container();
        // Choosing a project clears the space path and space name, then loads the first page for
        // the new selection, in that order.
        const auto choose = [container](const QString& name) {
            container->read(selectedProjectNameProvider.notifier()).setState(name);
            container->read(selectedSpacePathProvider.notifier()).setState(QStringList());
            container->read(selectedSpaceNameProvider.notifier()).setState(std::nullopt);
            container->read(pagedItemsProvider.notifier()).loadFirstPage();
        };
        HeaderDropdown::Fields fields;
        // The last loaded list, still present during a reload; null before any load succeeds.
        const QStringList* earlier = names.valueOrNull();
        // The cases are tried in order: first load, error, a usable list (even mid-reload), reload
        // of an empty list, a recorded load failure, and finally an empty list.
        if (names.kind() == Kind::loading && !earlier) {
            fields = {.value = selected,
                      .items = {},
                      .onChanged = {},
                      .hint = QStringLiteral("Loading..."),
                      .isLoading = true};
        } else if (names.kind() == Kind::error) {
            // No items and no callback: the box is disabled and shows only the hint.
            fields = {.hint = QStringLiteral("Error loading")};
        } else if (earlier && !earlier->isEmpty()) {
            // Also reached while reloading over a non-empty list, so the user can still choose
            // during the refresh.
            fields = {.value = selected,
                      .items = *earlier,
                      .onChanged = choose,
                      .hint = QStringLiteral("Select project")};
        } else if (names.kind() == Kind::loading) {
            // A reload over an empty earlier list.
            fields = {.value = selected,
                      .items = {},
                      .onChanged = choose,
                      .hint = QStringLiteral("Loading...")};
        } else if (ref.watch(projectsLoadFailureProvider)) {
            // An unreadable list is no empty one; the page says why and retries.
            fields = {.hint = QStringLiteral("Projects unavailable")};
        } else {
            // Reached only when the list loaded empty and no load failure was recorded.
            fields = {.hint = QStringLiteral("No projects")};
        }
        dropdown_->setFields(std::move(fields));
    }

    // Declared before dropdown_, whose initializer adds the drop-down to this layout.
    QHBoxLayout* layout_ = singleRow(this);
    HeaderDropdown* dropdown_ = [this] {
        auto* dropdown = new HeaderDropdown(this);
        layout_->addWidget(dropdown);
        return dropdown;
    }();
    // Declared last, so it is built after the widgets its build callback uses.
    platform::state::Consumer consumer_;
};

// The space picker of one depth of the path.
class SpaceDropdownAtDepth : public QWidget {
  public:
    SpaceDropdownAtDepth(ProviderContainer& container, int depth, QWidget* parent = nullptr)
        : QWidget(parent),
          depth_(depth),
          consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {}

  private:
    void build(WidgetRef& ref) {
        // Each depth watches its own member of childSpacesAtDepthProvider, keyed by depth_.
        const auto spaces = ref.watch(childSpacesAtDepthProvider(depth_));
        using Kind = std::decay_t<decltype(spaces)>::Kind;
        const QStringList path = ref.watch(selectedSpacePathProvider);
        // While loading, the picker shows the spinner and offers no choice.
        if (spaces.kind() == Kind::loading) {
            show(HeaderDropdown::Fields{.hint = QStringLiteral("Loading..."), .isLoading = true});
            return;
        }
        // An error hides the picker and shows the compact failure view with its retry, while this
        // widget stays visible.
        if (spaces.kind() == Kind::error) {
            platform::debugLog(QStringLiteral("Error loading spaces at depth %1: %2")
                                   .arg(depth_)
                                   .arg(spaces.errorText()));
            // Not the absence of spaces: said, with a way to ask again.
            dropdown_->hide();
            failure_->setFailure(QStringLiteral("Could not load the spaces"),
                                 plainFailureReason(spaces.error()));
            // Wide enough for the whole title at 12.5 plus the room the failure view's icon,
            // button and margins take.
            failure_->setMinimumWidth(
                QFontMetrics(scaledFont(12.5)).horizontalAdvance(failure_->title()) +
                FAILURE_CHROME);
            failure_->show();
            setVisible(true);
            return;
        }
        const QList<sdk::Space>* list = spaces.valueOrNull();
        // No spaces at this level: the whole widget hides, so the cascade ends here without an
        // empty picker.
        if (!list || list->isEmpty()) {
            hideDropdown();
            return;
        }
        QStringList names;
        names.reserve(list->size());
        for (const sdk::Space& space : *list) {
            names.append(space.name());
        }
        ProviderContainer* container = &ref.container();
        const int depth = depth_;
        // The value is this level's entry in the path, if the path reaches this deep; the picker
        // one level past the path's end therefore shows its hint.
        show({
            .value = depth < path.size() ? std::optional<QString>(path[depth]) : std::nullopt,
            .items = names,
            .onChanged =
                [container, depth](const QString& name) {
                    // Reads the path at the moment of the choice, not the one seen at build. It
                    // keeps only the levels above this depth and appends the new name. Example:
                    // path [A, B, C] and a choice of X at depth 1 give [A, X].
                    const QStringList current = container->read(selectedSpacePathProvider);
                    QStringList next = current.mid(0, std::min<qsizetype>(depth, current.size()));
                    next.append(name);
                    container->read(selectedSpacePathProvider.notifier()).setState(next);
                },
            .hint = depth == 0 ? QStringLiteral("Select space") : QStringLiteral("Sub-folder"),
        });
    }

    // Hides any earlier failure view first, so only the drop-down is visible.
    void show(HeaderDropdown::Fields fields) {
        failure_->hide();
        dropdown_->setFields(std::move(fields));
        dropdown_->setVisible(true);
        setVisible(true);
    }
    // Hides picker and failure view together by hiding this whole widget.
    void hideDropdown() { setVisible(false); }

    int depth_;
    QHBoxLayout* layout_ = [this] {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        return layout;
    }();
    HeaderDropdown* dropdown_ = [this] {
        auto* dropdown = new HeaderDropdown(this);
        layout_->addWidget(dropdown);
        return dropdown;
    }();
    // The retry invalidates this depth's provider, which sends the picker back through loading.
    // consumer_ is read only when the button is pressed, after construction has finished.
    FailureView* failure_ = [this] {
        auto* failure = new FailureView(
            FailureView::Form::compact,
            [this] { consumer_.ref().container().invalidate(childSpacesAtDepthProvider(depth_)); },
            this);
        failure->setObjectName(QStringLiteral("spacesFailure"));
        failure->setMaxLines(1);
        failure->setFixedHeight(DROPDOWN_HEIGHT);
        // Hidden until the first error.
        failure->hide();
        layout_->addWidget(failure);
        return failure;
    }();
    platform::state::Consumer consumer_;
};

// The "..." chip standing for the folded middle levels of the path.
class CollapsedChip : public QLabel {
  public:
    // Matches the drop-downs' height, border and font; the cascade sets its tooltip to the folded
    // levels.
    explicit CollapsedChip(QWidget* parent = nullptr) : QLabel(QStringLiteral("..."), parent) {
        setObjectName(QStringLiteral("collapsedSpaces"));
        setAlignment(Qt::AlignCenter);
        setFixedHeight(DROPDOWN_HEIGHT);
        setMinimumWidth(32);
        watchAppearance(this, [this] { restyle(); });
        restyle();
    }

  private:
    void restyle() {
        const QuovexColors& c = QuovexTheme::of(this);
        setFont(scaledFont(TEXT_PX));
        setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3;"
                                     " border-radius: 6px; padding: 0 8px; }")
                          .arg(c.cardBackground.name(QColor::HexArgb),
                               c.textSubtle.name(QColor::HexArgb),
                               c.inputBorder.name(QColor::HexArgb)));
    }
};

// One picker per level of the selected path, the middle levels folded into a
// chip when more than maxVisibleDepth would be shown. A picker's key names
// the path above it, so a new parent gets a new picker.
class CascadingSpaceDropdowns : public QWidget {
  public:
    CascadingSpaceDropdowns(ProviderContainer& container, int maxVisibleDepth,
                            QWidget* parent = nullptr)
        : QWidget(parent),
          container_(container),
          maxVisibleDepth_(maxVisibleDepth),
          consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {}

    // Rebuilds at once only when the limit really changes, since every resize calls this.
    void setMaxVisibleDepth(int depth) {
        if (depth != maxVisibleDepth_) {
            maxVisibleDepth_ = depth;
            consumer_.updateNow();
        }
    }

  private:
    void build(WidgetRef& ref) {
        const std::optional<QString> project = ref.watch(selectedProjectNameProvider);
        const QStringList path = ref.watch(selectedSpacePathProvider);
        // Keys in display order; the chip's key is "chip".
        std::vector<std::pair<QString, int>> wanted;
        QString chipTooltip;
        if (project) {
            // Without a project, nothing is wanted and every picker is removed below.
            const int length = static_cast<int>(path.size());
            // Depth 0 is always shown when a project is set, so one fewer slot remains for the
            // deeper levels.
            const int visibleBelow = maxVisibleDepth_ - 1;
            wanted.emplace_back(QStringLiteral("depth_0"), 0);
            int collapsed = 0;
            // Example: maxVisibleDepth 3 and path [a, b, c, d]. A length of 4 exceeds 2, so
            // collapsed is 2 and the chip's tooltip is "a / b". The pickers are depth 0, the chip,
            // then depth_3_a_b_c and depth_4_a_b_c_d.
            if (length > visibleBelow) {
                collapsed = length - visibleBelow;
                chipTooltip = path.mid(0, collapsed).join(QStringLiteral(" / "));
                wanted.emplace_back(QStringLiteral("chip"), -1);
            }
            // Each key joins the path above its depth, so a picker is reused only while its
            // parents are unchanged. The last one, at depth length, chooses the next level below
            // the path.
            for (int d = collapsed + 1; d <= length; ++d) {
                wanted.emplace_back(
                    QStringLiteral("depth_%1_%2").arg(d).arg(path.mid(0, d).join(QLatin1Char('_'))),
                    d);
            }
        }

        // Reconciles by key: widgets still wanted move from children_ to kept, and missing ones
        // are created. Whatever stays in children_ is no longer wanted.
        std::map<QString, QWidget*> kept;
        for (const auto& [key, depth] : wanted) {
            auto found = children_.find(key);
            if (found != children_.end()) {
                kept.emplace(key, found->second);
                children_.erase(found);
            } else if (depth < 0) {
                kept.emplace(key, new CollapsedChip(this));
            } else {
                kept.emplace(key, new SpaceDropdownAtDepth(container_, depth, this));
            }
        }
        // Dropped widgets leave the layout and hide at once; the event loop deletes them later.
        for (auto& [key, widget] : children_) {
            layout_->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
        children_ = std::move(kept);
        // Removing and re-adding each widget puts the layout in display order, for kept and new
        // widgets alike.
        for (const auto& [key, depth] : wanted) {
            QWidget* widget = children_.at(key);
            layout_->removeWidget(widget);
            layout_->addWidget(widget);
            // The chip's tooltip is refreshed even when the chip itself was kept, since the folded
            // levels may differ.
            if (depth < 0) {
                widget->setToolTip(chipTooltip);
            }
        }
    }

    ProviderContainer& container_;
    int maxVisibleDepth_;
    // Current widgets by key; each is a Qt child of this widget.
    std::map<QString, QWidget*> children_;
    QHBoxLayout* layout_ = [this] {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(PICKER_GAP);
        return layout;
    }();
    platform::state::Consumer consumer_;
};

// The box in place of the pickers while nothing can be browsed.
class BrowseLockHint : public QWidget {
  public:
    explicit BrowseLockHint(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("browseLockHint"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(8);
        // Empty room for the lock icon, which paintEvent draws there at x 12, the layout's left
        // margin.
        layout->addSpacing(static_cast<int>(HINT_ICON_PX));
        layout->addWidget(text_);
        // With a Maximum horizontal policy, the box grows no wider than its text needs.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        watchAppearance(this, [this] { restyle(); });
        restyle();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& c = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // Inset by half a pixel so the one-pixel border falls on whole pixels.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(box, c.surface);
        painter.setPen(c.borderSubtle);
        painter.drawPath(box);
        drawMaterialIcon(painter, QRectF(12, 0, HINT_ICON_PX, height()), QStringLiteral("lock"),
                         c.textSubtle, HINT_ICON_PX);
    }

  private:
    void restyle() {
        text_->setFont(scaledFont(TEXT_PX));
        QPalette palette = text_->palette();
        palette.setColor(QPalette::WindowText, QuovexTheme::of(this).textSubtle);
        text_->setPalette(palette);
    }

    QLabel* text_ = new QLabel(QStringLiteral("Sign in or set Tenant ID to browse"), this);
};

// The scrollable row of the project drop-down and the space cascade.
class BrowseRow : public QScrollArea {
  public:
    // Pickers that do not fit scroll sideways; vertical scrolling is off because the row is one
    // control high.
    BrowseRow(ProviderContainer& container, int maxVisibleDepth, QWidget* parent = nullptr)
        : QScrollArea(parent) {
        setObjectName(QStringLiteral("browseRow"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        // Makes the scroll area, its viewport and the content widget transparent, so the header's
        // background shows through.
        setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                           " { background: transparent; }"));
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(PICKER_GAP);
        layout->addWidget(new ProjectDropdown(container, row));
        cascade_ = new CascadingSpaceDropdowns(container, maxVisibleDepth, row);
        layout->addWidget(cascade_);
        // The stretch keeps the drop-downs packed to the left.
        layout->addStretch(1);
        setWidget(row);
        setFixedHeight(DROPDOWN_HEIGHT + 2);
    }

    // Forwards the picker limit from the bar's resize to the cascade.
    void setMaxVisibleDepth(int depth) { cascade_->setMaxVisibleDepth(depth); }

  private:
    CascadingSpaceDropdowns* cascade_;
};

// The logo is the row's first item, which is why the browse area is inserted at index 1.
QHBoxLayout* makeRow(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(HeaderBar::HORIZONTAL_PADDING, BAR_VERTICAL_PADDING,
                            HeaderBar::HORIZONTAL_PADDING, BAR_VERTICAL_PADDING);
    row->setSpacing(12);
    row->addWidget(new QuovexLogo(LOGO_SIZE, bar));
    return row;
}

}  // namespace

// The comma expression sets the height limits before the row is made. row_ must be built before
// actions_, whose lambda appends each action after the logo in HeaderActions order.
HeaderBar::HeaderBar(ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      row_((setMinimumHeight(BAR_MIN_HEIGHT), setMaximumHeight(BAR_MAX_HEIGHT), makeRow(this))),
      actions_([this, &container] {
          HeaderActions actions = createHeaderActions(container, this);
          for (QWidget* action :
               {actions.refresh, actions.restore, actions.remove, actions.viewToggle, actions.zoom,
                actions.settings, actions.account}) {
              row_->addWidget(action, 0, Qt::AlignVCenter);
          }
          return actions;
      }()),
      consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
    // At its own height: a pane whose content asks for more room than the
    // window has must not take it from the bar (and cut the logo).
    setFixedHeight(std::clamp(row_->sizeHint().height(), BAR_MIN_HEIGHT, BAR_MAX_HEIGHT));
    // Applies the width rules for the first size, before any resize event arrives.
    placeActionsForWidth();
}

HeaderBar::~HeaderBar() = default;

int HeaderBar::innerWidth() const {
    // Width inside the two side paddings, never below zero.
    return std::max(0, width() - 2 * HORIZONTAL_PADDING);
}

void HeaderBar::paintEvent(QPaintEvent*) {
    const QuovexColors& c = QuovexTheme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), c.headerBackground);
    // A one-pixel border line along the bottom edge.
    painter.fillRect(QRect(0, height() - 1, width(), 1), c.border);
}

void HeaderBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a BrowseRow has pickers to fold; the lock hint fails the cast and is left alone.
    if (auto* row = dynamic_cast<BrowseRow*>(browseArea_)) {
        row->setMaxVisibleDepth(maxVisibleDepthFor(innerWidth()));
    }
    placeActionsForWidth();
}

void HeaderBar::placeActionsForWidth() {
    const int inner = innerWidth();
    // Refresh and zoom are the only actions hidden by width, each by its own strict threshold.
    actions_.refresh->setVisible(inner > REFRESH_MIN_WIDTH);
    actions_.zoom->setVisible(inner > ZOOM_MIN_WIDTH);
}

void HeaderBar::build(WidgetRef& ref) {
    // The toggle and the slider are updated on every build, before the early return below.
    setViewToggleValue(actions_.viewToggle,
                       ref.watch(browserProvider.select(&BrowserState::isGridView)));
    setZoomSliderValue(actions_.zoom, ref.watch(browserProvider.select(&BrowserState::gridZoom)));
    const bool canBrowse = ref.watch(canBrowseProvider);
    // The browse area is replaced only when browsing becomes possible or impossible, or when none
    // exists yet; other builds keep the same pickers and their state.
    if (browseArea_ && canBrowse == browsing_) {
        return;
    }
    // On the first build browseArea_ is null, and deleting it does nothing.
    delete browseArea_;
    browsing_ = canBrowse;
    if (canBrowse) {
        // Inserted after the logo with stretch 1, so it takes the row's spare width; it starts
        // with the picker limit for the current width.
        browseArea_ = new BrowseRow(container_, maxVisibleDepthFor(innerWidth()), this);
        row_->insertWidget(1, browseArea_, 1);
    } else {
        // Aligned left and centred vertically, so it keeps its own size instead of stretching.
        browseArea_ = new BrowseLockHint(this);
        row_->insertWidget(1, browseArea_, 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

}  // namespace quovex::app
