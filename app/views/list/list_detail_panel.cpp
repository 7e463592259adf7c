/*
 * Builds the list mode's detail pane. A drag strip sits on the left, and beside it a box shows
 * either an empty state or the selected item's header over three sections: revisions, information
 * and artifacts. Each section is a Consumer that watches listViewSelectionNotifierProvider and the
 * provider family entries for the current qref, and shows a spinner, a message, a failure or its
 * content through a SectionBody. Row clicks write back into the selection notifier, and the
 * watches then repaint the sections. A drag on the strip writes a new width into the browser
 * notifier, which rebuild reads back and clamps. The panel's listener invalidates failed entries
 * when the selection returns to them, so they are fetched again.
 */
#include "app/views/list/list_detail_panel.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/core/utils/failure_reason.h"
#include "app/providers/browser_provider.h"
#include "app/providers/list_view_details_providers.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/flat_scroll_bar.h"
#include "app/views/common/floating_message.h"
#include "app/views/common/single_line_text.h"
#include "app/views/common/spinner.h"
#include "app/views/common/tappable.h"
#include "app/views/list/list_accents.h"
#include "app/views/list/list_date_labels.h"
#include "platform/desktop/desktop.h"
#include "platform/state/clock_provider.h"

namespace quovex::app {

using platform::state::Consumer;
using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

// The strip's width; the panel's fixed width is this plus the box width.
constexpr int kHandleWidth = 6;
// The label column of an information row; valueLeft places values after it.
constexpr double kLabelColumn = 70;
constexpr double kMetadataIndent = 12;
// Every artifact row has this height, which lets the view use uniform item sizes.
constexpr int kArtifactRowHeight = 48;
// A tag or version chip's height; wrapTags lines and the revision row's height are counted in
// chips plus kChipGap.
constexpr double kChipHeight = 18;
constexpr double kChipGap = 4;
// Fixed columns at the right end of a revision row, for the user and then the date.
constexpr double kUserColumn = 60;
constexpr double kDateColumn = 64;
// What a wrapping value shows at most; the entry itself stays whole.
constexpr qsizetype kMostShownChars = 2000;
constexpr auto kCopiedMessage = std::chrono::milliseconds(2000);

// A scaled font with the generic monospace family and style hint, so that font matching falls back
// to a fixed-pitch face.
QFont monoFont(double px) {
    QFont font = scaledFont(px);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

// QLabel draws its text in WindowText, so this recolours a label's text only.
void colour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Plain text, so that names and values holding markup characters are shown literally and not as
// rich text.
QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Prefers the username and falls back to the author when the username is empty. The result refers
// to one of the arguments, so both must outlive it.
const QString& authorOf(const QString& username, const QString& author) {
    return username.isEmpty() ? author : username;
}

// Copies exactly `text` and confirms it for 2 s on the accent colour.
void _copyToClipboard(QWidget* context, platform::Clock& clock, const QString& text) {
    platform::copyText(text);
    QString shown = singleLineText(text, 300);
    // The message may show a shortened single line; the ellipsis marks that what was copied is
    // longer than what is shown.
    if (shown.size() < text.size()) {
        shown += QStringLiteral("…");
    }
    showFloatingMessage(context, QStringLiteral("Copied: ") + shown, kCopiedMessage, brand::accent,
                        clock);
}

// In the light theme this takes the chip accent and scales its lightness by 0.82 again for the
// tag's text. In the dark theme it returns the tag colour unchanged.
QColor _tagTextAccent(bool dark, const QColor& c) {
    return dark ? c : adjustedHsl(chipAccent(c, dark), 0, 1, 0.82);
}

// The strip on the pane's left edge; a horizontal drag reports each move's dx.
class ResizeHandle : public QWidget {
  public:
    ResizeHandle(std::function<void(double)> onDrag, QWidget* parent)
        : QWidget(parent), onDrag_(std::move(onDrag)) {
        setFixedWidth(kHandleWidth);
        setCursor(Qt::SplitHCursor);
    }

  protected:
    // The strip paints the panel background, a 1 px separator on its left edge, and three dots 6
    // px apart at its centre.
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), colors.panelBackground);
        painter.fillRect(QRectF(0, 0, 1, height()), colors.separator);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.textHint);
        for (int k = -1; k <= 1; ++k) {
            painter.drawEllipse(QPointF(width() / 2.0 + 0.5, height() / 2.0 + k * 6), 1.2, 1.2);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // Global coordinates, because resizing the panel moves the strip, and positions local
            // to it would shift under the cursor.
            lastX_ = event->globalPosition().x();
            dragging_ = true;
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) {
            return;
        }
        const double x = event->globalPosition().x();
        // Each move reports only the distance since the previous event. lastX_ advances every
        // time, so the reported steps add up to the whole drag.
        const double dx = x - lastX_;
        lastX_ = x;
        if (dx != 0 && onDrag_) {
            onDrag_(dx);
        }
    }
    // A release of any button ends the drag.
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

  private:
    std::function<void(double)> onDrag_;
    double lastX_ = 0;
    bool dragging_ = false;
};

// Until the grid's detail panel shares its empty state: the same look, here.
class EmptyState : public QWidget {
  public:
    explicit EmptyState(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        icon_->setFont(materialIconFont(48));
        icon_->setText(QStringLiteral("touch_app"));
        text_->setText(QStringLiteral("Select an item to view details"));
        for (QLabel* label : {icon_, text_}) {
            label->setAlignment(Qt::AlignCenter);
            layout->addWidget(label, 0, Qt::AlignHCenter);
        }
        restyle();
        // Restyles on each theme or appearance change, so the colours and the scaled font follow
        // it.
        watchAppearance(this, [this] { restyle(); });
    }

  private:
    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        colour(icon_, colors.textHint);
        colour(text_, colors.textMuted);
        text_->setFont(scaledFont(13));
    }
    // Initialised at their declarations, before the constructor body runs, so the body can lay
    // them out.
    QLabel* icon_ = plainLabel(this);
    QLabel* text_ = plainLabel(this);
};

// A reference in a small monospace font with a copy icon; a tap copies it.
class CopyableQref : public Tappable {
  public:
    // Tappable starts with an empty action; the tap is set afterwards so that the lambda can
    // capture this and copy the current qref_.
    CopyableQref(platform::Clock& clock, QWidget* parent) : Tappable({}, parent), clock_(clock) {
        setFixedHeight(20);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setOnTap([this] { _copyToClipboard(this, clock_, qref_); });
    }
    void setQref(const QString& qref) {
        qref_ = qref;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        const QFont font = monoFont(11);
        painter.setFont(font);
        painter.setPen(colors.textSubtle);
        // The text keeps clear of the last 20 px, where the 16 px copy icon is drawn.
        const QRectF text(0, 0, width() - 20, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         elidedLine(QFontMetricsF(font), qref_, text.width()));
        drawMaterialIcon(painter, QRectF(width() - 16, 0, 16, height()),
                         QStringLiteral("content_copy"), colors.textSubtle, 13);
    }

  private:
    platform::Clock& clock_;
    QString qref_;
};

// The kind icon, the item's name and its reference.
class ItemHeader : public QWidget {
  public:
    // qref_ is a member widget parented to this header, so no separate allocation is needed for
    // it.
    ItemHeader(platform::Clock& clock, QWidget* parent) : QWidget(parent), qref_(clock, this) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        icon_->setFont(materialIconFont(24));
        icon_->setFixedWidth(28);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        // An ignored horizontal policy keeps a long name from widening the pane; restyle elides
        // the text to whatever width the label is given.
        name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(name_);
        column->addWidget(&qref_);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
        row->addLayout(column, 1);
    }

    void setEntry(const ItemListEntry& entry) {
        entry_ = entry;
        restyle();
    }
    void restyle() {
        // Nothing is drawn until an entry arrives.
        if (!entry_) {
            return;
        }
        const QuovexColors& colors = QuovexTheme::of(this);
        icon_->setText(entry_->kindIcon());
        colour(icon_, entry_->kindColor());
        name_->setFont(scaledFont(15, QFont::DemiBold));
        colour(name_, colors.textPrimary);
        // The label can still be 0 px wide before its first layout, so at least 40 px is used for
        // eliding.
        name_->setText(elidedLine(QFontMetricsF(name_->font()), entry_->itemName(),
                                  std::max(40, name_->width())));
        qref_.setQref(entry_->qref());
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Each resize elides the name again at the new width.
        restyle();
    }

  private:
    std::optional<ItemListEntry> entry_;
    QLabel* icon_ = plainLabel(this);
    QLabel* name_ = plainLabel(this);
    CopyableQref qref_;
};

// A bar with an icon and a title.
class SectionHeader : public QWidget {
  public:
    SectionHeader(const QString& title, const QString& icon, QWidget* parent) : QWidget(parent) {
        // The bar fills itself with the palette's Window colour, which restyle sets to the theme's
        // surface.
        setAutoFillBackground(true);
        setFixedHeight(30);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(6);
        icon_->setFont(materialIconFont(15));
        row->addWidget(icon_);
        row->addWidget(title_, 1);
        set(title, icon);
    }
    void set(const QString& title, const QString& icon) {
        title_->setText(title);
        icon_->setText(icon);
        restyle();
    }
    // InformationSection reports its title from here.
    QString title() const { return title_->text(); }
    void restyle() {
        const QuovexColors& colors = QuovexTheme::of(this);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, colors.surface);
        setPalette(palette);
        title_->setFont(scaledFont(12, QFont::DemiBold));
        colour(title_, colors.textSecondary);
        colour(icon_, colors.textSubtle);
    }

  private:
    QLabel* icon_ = plainLabel(this);
    QLabel* title_ = plainLabel(this);
};

// A section's body: a spinner, a message (empty or failed) or the content.
class SectionBody : public QStackedWidget {
  public:
    // The pages must be added in this order: 0 spinner, 1 message, 2 content, 3 failure. The show
    // methods switch by these indices. The first page added becomes current, so a new body shows
    // the spinner.
    explicit SectionBody(QWidget* content, QWidget* parent) : QStackedWidget(parent) {
        auto* spinning = new QWidget(this);
        auto* box = new QVBoxLayout(spinning);
        box->addWidget(Spinner::forContent(spinning), 0, Qt::AlignCenter);
        message_->setAlignment(Qt::AlignCenter);
        message_->setWordWrap(true);
        message_->setContentsMargins(12, 8, 12, 8);
        addWidget(spinning);
        addWidget(message_);
        addWidget(content);
        auto* failing = new QWidget(this);
        auto* centre = new QVBoxLayout(failing);
        centre->setContentsMargins(4, 4, 4, 4);
        centre->addStretch(1);
        centre->addWidget(failure_);
        centre->addStretch(1);
        addWidget(failing);
    }

    void showSpinner() { setCurrentIndex(0); }
    // _EmptySectionState: centred and muted.
    void showEmpty(const QString& text) { showMessage(text, QuovexTheme::of(this).textMuted); }
    // What could not be read and why, with "Try again" calling `retry`.
    void showError(const QString& title, const QString& text, std::function<void()> retry) {
        retry_ = std::move(retry);
        failure_->setFailure(title, singleLineText(text, 500));
        setCurrentIndex(3);
    }
    void showContent() { setCurrentIndex(2); }
    // The text of the message or failure page, or empty while the spinner or the content is shown.
    // InformationSection::rows relies on this.
    QString message() const {
        return currentIndex() == 1 ? message_->text()
                                   : (currentIndex() == 3 ? failure_->text() : QString());
    }
    bool showsContent() const { return currentIndex() == 2; }

  private:
    void showMessage(const QString& text, const QColor& color) {
        message_->setFont(scaledFont(12.5));
        message_->setText(text);
        colour(message_, color);
        setCurrentIndex(1);
    }
    QLabel* message_ = plainLabel(this);
    std::function<void()> retry_;
    // Try again calls whatever retry the latest showError stored, so each error replaces the
    // previous retry.
    FailureView* failure_ = new FailureView(
        FailureView::Form::compact,
        [this] {
            if (retry_) {
                retry_();
            }
        },
        this);
};

// A flat model over a list of entries. The delegates draw from the entry itself through at(), and
// data() gives only the display text: "v" plus the number for revisions, the name for other
// entries.
template <class Entry>
class EntryListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent has no rows, which keeps the model flat.
        return parent.isValid() ? 0 : int(entries_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) {
            return {};
        }
        if constexpr (std::is_same_v<Entry, RevisionListEntry>) {
            return QStringLiteral("v%1").arg(entries_.at(index.row()).number());
        } else {
            return entries_.at(index.row()).name();
        }
    }
    void setEntries(const QList<Entry>& entries) {
        // A list that shares its data with the current one is the same value again, so the views
        // are not reset. An empty list is always reset, because two empty lists can report that
        // they share data without coming from the same source.
        if (entries.isSharedWith(entries_) && !entries.isEmpty()) {
            return;
        }
        beginResetModel();
        entries_ = entries;
        endResetModel();
    }
    const Entry& at(int row) const { return entries_.at(row); }

  private:
    QList<Entry> entries_;
};

// Each chip's text and width is computed once by wrapTags, then used both to size and to paint the
// row.
struct TagChip {
    QString text;
    double width;
};

QFont tagFont() {
    return scaledFont(10.5, QFont::Medium);
}

// The revision row's tag chips laid out in lines within `width`.
QList<QList<TagChip>> wrapTags(const QStringList& tags, double width) {
    const QFontMetricsF metrics(tagFont());
    QList<QList<TagChip>> lines(1);
    double x = 0;
    for (const QString& tag : tags) {
        // A chip is its single-line text's advance plus 6 px of padding on each side, capped at
        // the full width. A chip wider than a line still fits alone on a line of its own.
        const double w = std::min(width, metrics.horizontalAdvance(singleLineText(tag, 80)) + 12);
        // A new line starts only when the current line is not empty. With a width of 100 and three
        // 40 px chips, the first two end at x 88, and the third (88 + 40 > 100) wraps. The gap
        // after the last chip is never checked against the width. The result always holds at least
        // one line, even for no tags.
        if (x > 0 && x + w > width) {
            lines.append(QList<TagChip>());
            x = 0;
        }
        lines.last().append({tag, w});
        x += w + kChipGap;
    }
    return lines;
}

// One revision: a version chip, the tags wrapping, the user, the date.
class RevisionRowDelegate : public QStyledItemDelegate {
  public:
    // Keeps pointers to the section's selected qref and clock, so that a changed selection shows
    // on the next repaint without replacing the delegate.
    RevisionRowDelegate(const QString* selectedQref, platform::Clock* clock, QObject* parent)
        : QStyledItemDelegate(parent), selected_(selectedQref), clock_(clock) {}

    struct Layout {
        QRectF version;
        QRectF tags;
        QRectF user;
        QRectF date;
    };

    // The version chip starts 12 px in, at its text width plus 14. The date column ends 10 px from
    // the right, and the user column sits 6 px before it. The tags fill the space between with 8
    // px margins, and that width is never negative. For a 300 px row the date starts at 226 and
    // the user at 160.
    static Layout layoutFor(const QRectF& rect, const QString& version) {
        const double versionWidth = QFontMetricsF(monoFont(11)).horizontalAdvance(version) + 14;
        Layout l;
        const double left = rect.left() + 12;
        l.version = QRectF(left, rect.top() + 9, versionWidth, kChipHeight);
        l.date = QRectF(rect.right() - 10 - kDateColumn, rect.top(), kDateColumn, 36);
        l.user = QRectF(l.date.left() - kUserColumn - 6, rect.top(), kUserColumn, 36);
        const double tagsLeft = l.version.right() + 8;
        l.tags = QRectF(tagsLeft, rect.top() + 9, std::max(0.0, l.user.left() - 8 - tagsLeft),
                        rect.height() - 18);
        return l;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const EntryListModel<RevisionListEntry>*>(index.model());
        const RevisionListEntry& entry = model->at(index.row());
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // option.rect may not be sized yet when a hint is asked for, so the viewport's width is
        // used, or 300 without a view.
        const double width = view ? view->viewport()->width() : 300;
        const Layout l = layoutFor(QRectF(0, 0, width, 36), index.data().toString());
        const int lines =
            entry.tags().isEmpty() ? 1 : int(wrapTags(entry.tags(), l.tags.width()).size());
        // Height is 18 px of padding plus each line's chip and gap, less one trailing gap, and
        // never under 36. One line gives 36 and two lines give 58. paint wraps with the same
        // layout, so the chips fill exactly this height.
        return {int(width), int(std::max(36.0, 18 + lines * (kChipHeight + kChipGap) - kChipGap))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* model = static_cast<const EntryListModel<RevisionListEntry>*>(index.model());
        const RevisionListEntry& entry = model->at(index.row());
        const QuovexColors& colors = QuovexTheme::of(option.widget);
        const bool dark = QuovexTheme::isDarkMode(option.widget);
        const QRectF rect = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(rect, colors.panelBackground);
        // The selection is drawn here from the section's qref, since the view keeps no selection
        // of its own.
        if (entry.qref() == *selected_) {
            painter->fillRect(rect, withAlpha(brand::accent, 0.14));
            painter->fillRect(QRectF(rect.left(), rect.top(), 3, rect.height()), brand::accent);
        }
        painter->fillRect(QRectF(rect.left(), rect.bottom(), rect.width(), 1), colors.borderSubtle);
        const QString version = index.data().toString();
        const Layout l = layoutFor(rect, version);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.surfaceAlt3);
        painter->drawRoundedRect(l.version, 4, 4);
        painter->setFont(monoFont(11));
        painter->setPen(colors.textPrimary);
        painter->drawText(l.version, Qt::AlignCenter | Qt::TextSingleLine, version);

        double y = l.tags.top();
        // The same wrapping as sizeHint, for the width of the tags area in this row.
        for (const QList<TagChip>& line : wrapTags(entry.tags(), l.tags.width())) {
            double x = l.tags.left();
            for (const TagChip& chip : line) {
                const QColor c = RevisionListEntry::getTagColor(chip.text);
                const QRectF box(x, y, chip.width, kChipHeight);
                painter->setPen(Qt::NoPen);
                painter->setBrush(withAlpha(chipAccent(c, dark), dark ? 0.2 : 0.22));
                painter->drawRoundedRect(box, 4, 4);
                painter->setFont(tagFont());
                painter->setPen(_tagTextAccent(dark, c));
                painter->drawText(box.adjusted(6, 0, -6, 0),
                                  Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                                  elidedLine(QFontMetricsF(tagFont()), chip.text, chip.width - 12));
                x += chip.width + kChipGap;
            }
            y += kChipHeight + kChipGap;
        }
        const QFont small = scaledFont(11);
        painter->setFont(small);
        painter->setPen(colors.textSecondary);
        painter->drawText(l.user, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          elidedLine(QFontMetricsF(small),
                                     authorOf(entry.username(), entry.author()), l.user.width()));
        painter->setPen(colors.textSubtle);
        painter->drawText(l.date, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
                          relativeDate(entry.createdAt(), labelNow(*clock_)));
        painter->restore();
    }

  private:
    const QString* selected_;
    platform::Clock* clock_;
};

// One artifact: its icon, name over location, and a copy button.
class ArtifactRowDelegate : public QStyledItemDelegate {
  public:
    // Taps and copies go to callbacks; the delegate itself changes no state.
    ArtifactRowDelegate(const QString* selectedQref,
                        std::function<void(const ArtifactListEntry&)> onTap,
                        std::function<void(const QString&)> onCopy, QObject* parent)
        : QStyledItemDelegate(parent),
          selected_(selectedQref),
          onTap_(std::move(onTap)),
          onCopy_(std::move(onCopy)) {}

    // A 28 px square, 6 px from the right edge and centred vertically. paint, editorEvent and
    // helpEvent all test against it.
    static QRectF copyBox(const QRectF& rect) {
        return QRectF(rect.right() - 34, rect.top() + (rect.height() - 28) / 2, 28, 28);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The fixed height that matches the view's uniform item sizes.
        return {option.rect.width(), kArtifactRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* model = static_cast<const EntryListModel<ArtifactListEntry>*>(index.model());
        const ArtifactListEntry& entry = model->at(index.row());
        const QuovexColors& colors = QuovexTheme::of(option.widget);
        const QRectF rect = option.rect;
        const bool selected = entry.qref() == *selected_;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(rect, colors.panelBackground);
        if (selected) {
            painter->fillRect(rect, withAlpha(brand::accent, 0.14));
            painter->fillRect(QRectF(rect.left(), rect.top(), 3, rect.height()), brand::accent);
        }
        painter->fillRect(QRectF(rect.left(), rect.bottom(), rect.width(), 1), colors.borderSubtle);
        drawMaterialIcon(*painter, QRectF(rect.left() + 10, rect.top(), 24, rect.height()),
                         entry.icon(), selected ? brand::accent : colors.textSubtle, 20);
        const QRectF copy = copyBox(rect);
        // The text runs from 44 px in to 6 px before the copy box. The name takes the upper half
        // and the monospace location the lower half.
        const QRectF text(rect.left() + 44, rect.top() + 6, copy.left() - 6 - rect.left() - 44,
                          rect.height() - 12);
        const QFont nameFont = scaledFont(12.5, QFont::Medium);
        painter->setFont(nameFont);
        painter->setPen(colors.textPrimary);
        painter->drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2),
                          Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          elidedLine(QFontMetricsF(nameFont), entry.name(), text.width()));
        const QFont mono = monoFont(10.5);
        painter->setFont(mono);
        painter->setPen(colors.textSubtle);
        painter->drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                          Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          elidedLine(QFontMetricsF(mono), entry.location(), text.width()));
        drawMaterialIcon(*painter, copy, QStringLiteral("content_copy"), colors.textSubtle, 15);
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // Only a left release acts; every other event goes to the default handling.
        if (event->type() != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        // A copy and not a reference, because the callbacks change the selection, which may
        // replace the model's list while they run.
        const ArtifactListEntry entry =
            static_cast<const EntryListModel<ArtifactListEntry>*>(model)->at(index.row());
        // A release on the copy box copies the location; anywhere else on the row selects the
        // artifact. Either way the event is consumed.
        if (copyBox(option.rect).contains(mouse->position())) {
            onCopy_(entry.location());
        } else {
            onTap_(entry);
        }
        return true;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex&) override {
        if (event->type() == QEvent::ToolTip && copyBox(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Copy location"), view);
            return true;
        }
        // Elsewhere on the row any tooltip is hidden and the event is still consumed, so no
        // default item tooltip appears.
        QToolTip::hideText();
        return true;
    }

  private:
    const QString* selected_;
    std::function<void(const ArtifactListEntry&)> onTap_;
    std::function<void(const QString&)> onCopy_;
};

// The view keeps no selection and no focus, because delegates draw the selection from a qref.
// Adjust mode lays rows out again on resize, so the revision rows' width-dependent heights are
// asked for anew. Both backgrounds stay transparent so the panel's colour shows through.
QListView* entryListView(QWidget* parent) {
    auto* view = new QListView(parent);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setResizeMode(QListView::Adjust);
    view->setFocusPolicy(Qt::NoFocus);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    return view;
}

// A failed entry is kept for the run like a value; choosing its row again
// asks once more.
template <class P>
void retryIfFailed(ProviderContainer& container, const P& provider) {
    // Only a failed entry is invalidated; one that is loading or loaded is kept as it is.
    if (container.read(provider).hasError()) {
        container.invalidate(provider);
    }
}

// A titled list of entries under the selection: the two entry sections share
// how they are built, follow the selected entry and show an answer.
template <class Entry>
class EntrySection : public QWidget {
  protected:
    // The clock is read from clockProvider once, and the reference is kept for the section's life.
    EntrySection(ProviderContainer& container, QWidget* parent)
        : QWidget(parent),
          container_(container),
          clock_(*container.read(platform::state::clockProvider)) {}

    // Attaches the delegate and click handling once the view has its model.
    virtual void configureView() = 0;

    // Built on the first rebuild and not in the constructor, because configureView is virtual and
    // cannot reach the subclass while the base is being constructed.
    void ensureBuilt(const QString& title, const QString& icon) {
        if (body_) {
            return;
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new SectionHeader(title, icon, this));
        view_ = entryListView(this);
        view_->setModel(&model_);
        configureView();
        styleFlatScrollBar(view_->verticalScrollBar(), QuovexTheme::of(this));
        body_ = new SectionBody(view_, this);
        layout->addWidget(body_, 1);
    }

    // Only a changed qref repaints the rows, which read the selection through the delegate's
    // pointer.
    void followSelected(const QString& selected) {
        if (selected != selectedQref_) {
            selectedQref_ = selected;
            view_->viewport()->update();
        }
    }

    template <class P>
    void showEntries(const P& provider, platform::state::WidgetRef& ref, const QString& emptyText,
                     const QString& failureTitle) {
        // Watching the entry makes the consumer rebuild whenever that entry changes state.
        const auto entries = ref.watch(provider);
        if (entries.isLoading()) {
            body_->showSpinner();
        } else if (entries.hasError()) {
            body_->showError(failureTitle, plainFailureReason(entries.error()),
                             [this, provider] { container_.invalidate(provider); });
        } else if (entries.requireValue().isEmpty()) {
            // The model is cleared so that rows from an earlier entry cannot return under the
            // message.
            model_.setEntries({});
            body_->showEmpty(emptyText);
        } else {
            model_.setEntries(entries.requireValue());
            body_->showContent();
        }
    }

    ProviderContainer& container_;
    platform::Clock& clock_;
    QString selectedQref_;
    EntryListModel<Entry> model_;
    QListView* view_ = nullptr;
    SectionBody* body_ = nullptr;
};

// The revisions of the selected item, highest first.
class RevisionsSection : public EntrySection<RevisionListEntry> {
  public:
    // The consumer is declared after itemQref_, so the fields that rebuild reads are initialised
    // before it.
    RevisionsSection(ProviderContainer& container, QWidget* parent)
        : EntrySection(container, parent),
          consumer_(this, container, [this](WidgetRef& ref) { rebuild(ref); }) {}

    void setItemQref(const QString& itemQref) {
        // Only a new qref rebuilds. The panel passes the qref on each of its rebuilds, and this
        // check keeps those calls from rebuilding again and again.
        if (itemQref != itemQref_) {
            itemQref_ = itemQref;
            consumer_.updateNow();
        }
    }

  private:
    void configureView() override {
        // The delegate points at members of this section and is parented to the view, so neither
        // outlives what it reads.
        view_->setItemDelegate(new RevisionRowDelegate(&selectedQref_, &clock_, view_));
        QObject::connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
            // A click selects the revision; the change comes back through the watched selection
            // and repaints the rows.
            container_.read(listViewSelectionNotifierProvider.notifier())
                .selectRevision(model_.at(index.row()));
        });
    }

    void rebuild(WidgetRef& ref) {
        ensureBuilt(QStringLiteral("Revisions"), QStringLiteral("history"));
        const ListViewSelection selection = ref.watch(listViewSelectionNotifierProvider);
        followSelected(selection.selectedRevision() ? selection.selectedRevision()->qref()
                                                    : QString());
        // With no item yet, no revisions entry is watched, and the body keeps its current page,
        // which is the spinner on the first build.
        if (itemQref_.isEmpty()) {
            return;
        }
        showEntries(itemRevisionsProvider(itemQref_), ref, QStringLiteral("No revisions"),
                    QStringLiteral("Could not load the revisions"));
    }

    QString itemQref_;
    Consumer consumer_;
};

// One line of an information tree.
struct _InfoRow {
    // A copyable row shows its value on one line in monospace with a copy icon, and a click on the
    // value copies the full value. indent is in pixels.
    QString label;
    QString value;
    bool copyable = false;
    double indent = 0;
    bool heading = false;  // the "Metadata" label
};

// The rows of an information tree, painted: a tree of 10,000 metadata
// entries lays out and scrolls like one of ten.
class InfoTree : public QWidget {
  public:
    // The height depends on the width, so the scroll area asks heightForWidth. Mouse tracking lets
    // the cursor change over copyable rows without a button held.
    InfoTree(platform::Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMouseTracking(true);
    }

    void setRows(QList<_InfoRow> rows) {
        rows_ = std::move(rows);
        // New rows invalidate the cached layout, and updateGeometry makes the scroll area ask for
        // the height again.
        layoutWidth_ = -1;
        updateGeometry();
        update();
    }
    const QList<_InfoRow>& rows() const { return rows_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        relayout(width);
        // The last top is the bottom of the last row; 8 px are added below it. With no rows, tops_
        // holds only 6, so the height is 14.
        return int(std::ceil(tops_.isEmpty() ? 0 : tops_.last())) + 8;
    }
    QSize sizeHint() const override { return {200, heightForWidth(std::max(200, width()))}; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        relayout(width());
        const QuovexColors& colors = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect exposed = event->rect();
        // The first row that reaches into the exposed area.
        const auto first = std::upper_bound(tops_.begin(), tops_.end(), double(exposed.top()));
        for (int i = std::max(0, int(first - tops_.begin()) - 1); i < rows_.size(); ++i) {
            const double top = tops_.at(i);
            // Rows past the exposed area are skipped. That is why a tree of thousands of entries
            // paints only what is visible. tops_.at(i + 1) is always valid, since tops_ holds one
            // more entry than rows_.
            if (top > exposed.bottom()) {
                break;
            }
            paintRow(painter, rows_.at(i), top, tops_.at(i + 1) - top, colors);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const int i = rowAt(event->position().y());
        // The hand cursor shows across a whole copyable row, including its label.
        setCursor(i >= 0 && rows_.at(i).copyable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const int i = rowAt(event->position().y());
        if (event->button() == Qt::LeftButton && i >= 0 && rows_.at(i).copyable &&
            event->position().x() >= valueLeft(rows_.at(i))) {
            _copyToClipboard(this, clock_, rows_.at(i).value);
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // A resize forces the next relayout, even where the width compares equal to the cached
        // one.
        layoutWidth_ = -1;
    }

  private:
    static QFont labelFont() { return scaledFont(11.5); }
    static QFont valueFont() { return scaledFont(12); }
    static double valueLeft(const _InfoRow& row) {
        // The left margin is 12 px, then the indent, 10 px for the connector when indented, the
        // label column and a 6 px gap. That puts a top-level value at 88 and a metadata value at
        // 110.
        return 12 + row.indent + (row.indent > 0 ? 10 : 0) + kLabelColumn + 6;
    }
    double valueWidth(const _InfoRow& row, int width) const {
        // The row's right margin is 12 px, and a copyable row keeps another 22 px for its icon.
        // The width is never under 20. At a width of 300 a top-level copyable value gets 178 px.
        return std::max(20.0, width - 12 - valueLeft(row) - (row.copyable ? 22 : 0));
    }
    static QString shownValue(const _InfoRow& row) {
        if (row.copyable) {
            // A copyable value is shown on one line. Other values are cut to kMostShownChars with
            // an ellipsis, which keeps text layout bounded for huge entries.
            return singleLineText(row.value);
        }
        QString shown = row.value.left(kMostShownChars);
        if (shown.size() < row.value.size()) {
            shown += QStringLiteral("…");
        }
        return shown;
    }

    int rowAt(double y) const {
        relayout(width());
        const auto at = std::upper_bound(tops_.begin(), tops_.end(), y);
        const int i = int(at - tops_.begin()) - 1;
        // -1 above the first row's top (y under 6) or below the last row's bottom.
        return i >= 0 && i < rows_.size() ? i : -1;
    }

    // The row tops at `width`, and the bottom of the last row.
    void relayout(int width) const {
        if (width == layoutWidth_) {
            return;
        }
        // A const method that fills the mutable cache; it runs again only when the width differs
        // from the cached width.
        layoutWidth_ = width;
        tops_.clear();
        tops_.reserve(rows_.size() + 1);
        double y = 6;
        const QFontMetricsF metrics(valueFont());
        for (const _InfoRow& row : rows_) {
            tops_.append(y);
            y += rowHeight(row, width, metrics);
        }
        tops_.append(y);
    }

    double rowHeight(const _InfoRow& row, int width, const QFontMetricsF& metrics) const {
        const double line = std::ceil(metrics.lineSpacing());
        // Headings and copyable rows are always one line plus 8 px of padding.
        if (row.heading || row.copyable) {
            return line + 8;
        }
        const QString shown = shownValue(row);
        const double available = valueWidth(row, width);
        // A value without a newline that fits stays on one line without building a QTextLayout.
        // Only the rest are wrapped and measured.
        if (!shown.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(shown) <= available) {
            return line + 8;
        }
        return layoutValue(shown, available).height + 8;
    }

    struct Wrapped {
        double height;
        std::unique_ptr<QTextLayout> layout;
    };
    Wrapped layoutValue(const QString& text, double width) const {
        auto layout = std::make_unique<QTextLayout>(text, valueFont());
        QTextOption option;
        // Breaks at word boundaries, and anywhere inside a word longer than the width, so no line
        // overflows. The layout is returned so that painting uses exactly the lines that were
        // measured.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        double y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        return {std::ceil(y), std::move(layout)};
    }

    void paintRow(QPainter& painter, const _InfoRow& row, double top, double height,
                  const QuovexColors& colors) const {
        // The same one-line height that rowHeight gives, padding included.
        const double line = std::ceil(QFontMetricsF(valueFont()).lineSpacing()) + 8;
        double x = 12 + row.indent;
        if (row.heading) {
            painter.setFont(scaledFont(11.5, QFont::DemiBold));
            painter.setPen(colors.textSubtle);
            // Headings draw only their label, across the whole row.
            painter.drawText(QRectF(x, top, width() - x - 12, line),
                             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, row.label);
            return;
        }
        if (row.indent > 0) {
            // The tree connector: down from the row above, then across.
            painter.setPen(QPen(colors.border, 1));
            const double midY = top + line / 2;
            painter.drawLine(QPointF(x + 2, top), QPointF(x + 2, midY));
            painter.drawLine(QPointF(x + 2, midY), QPointF(x + 8, midY));
            x += 10;
        }
        painter.setFont(labelFont());
        painter.setPen(colors.textSubtle);
        painter.drawText(QRectF(x, top, kLabelColumn, line),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         elidedLine(QFontMetricsF(labelFont()), row.label, kLabelColumn - 4));
        const double left = valueLeft(row);
        const double available = valueWidth(row, width());
        if (row.copyable) {
            const QFont mono = monoFont(11);
            painter.setFont(mono);
            painter.setPen(colors.textPrimary);
            painter.drawText(QRectF(left, top, available, line),
                             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             elidedLine(QFontMetricsF(mono), row.value, available));
            drawMaterialIcon(painter, QRectF(left + available + 4, top, 16, line),
                             QStringLiteral("content_copy"), colors.textSubtle, 13);
            return;
        }
        painter.setFont(valueFont());
        painter.setPen(colors.textPrimary);
        const QString shown = shownValue(row);
        // A row no taller than one line, allowing half a pixel for rounding, was measured as a
        // single line and is drawn as one.
        if (height <= line + 0.5) {
            painter.drawText(QRectF(left, top, available, line),
                             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             singleLineText(shown, kMostShownChars + 1));
            return;
        }
        painter.setPen(colors.textPrimary);
        // The value is wrapped again at the same width, 4 px down, which is half the padding
        // rowHeight added.
        layoutValue(shown, available).layout->draw(&painter, QPointF(left, top + 4));
    }

    platform::Clock& clock_;
    QList<_InfoRow> rows_;
    mutable int layoutWidth_ = -1;
    mutable QList<double> tops_;
};

QString authorLine(const QString& username, const QString& author) {
    // Returns a copy, because authorOf gives back a reference to one of its arguments.
    return authorOf(username, author);
}

// _buildMetadataRows: the label, then one indented row per entry in order.
void _buildMetadataRows(QList<_InfoRow>& rows, const sdk::MetadataMap& metadata) {
    // Empty metadata adds no rows at all, not even the heading.
    if (metadata.isEmpty()) {
        return;
    }
    rows.append({QStringLiteral("Metadata"), {}, false, 0, true});
    // Reserved up front, since one metadata map can hold thousands of entries.
    rows.reserve(rows.size() + qsizetype(metadata.size()));
    for (const auto& [key, value] : metadata) {
        rows.append({key, value, false, kMetadataIndent});
    }
}

QList<_InfoRow> _ItemInfoTree(const ItemListEntry& e) {
    // A negative revision count is shown as a dash. Only the qref is copyable.
    QList<_InfoRow> rows{
        {QStringLiteral("Name"), e.itemName()},
        {QStringLiteral("Kind"), e.kind()},
        {QStringLiteral("Author"), authorLine(e.username(), e.author())},
        {QStringLiteral("Revisions"),
         e.revisionCount() < 0 ? QStringLiteral("—") : QString::number(e.revisionCount())},
        {QStringLiteral("Created"), isoDatePart(e.createdAt())},
        {QStringLiteral("Modified"), isoDatePart(e.modifiedAt())},
        {QStringLiteral("Qref"), e.qref(), true},
    };
    if (!e.tags().isEmpty()) {
        rows.append({QStringLiteral("Tags"), e.tags().join(QStringLiteral(", "))});
    }
    _buildMetadataRows(rows, e.metadata());
    return rows;
}

// The qref comes from the selection and not from the fetched detail.
QList<_InfoRow> _RevisionInfoTree(const RevisionListEntry& e, const QString& qref) {
    QList<_InfoRow> rows{
        {QStringLiteral("Revision"), QStringLiteral("v%1").arg(e.number())},
        {QStringLiteral("Author"), authorLine(e.username(), e.author())},
        {QStringLiteral("Created"), isoDatePart(e.createdAt())},
    };
    if (!e.tags().isEmpty()) {
        rows.append({QStringLiteral("Tags"), e.tags().join(QStringLiteral(", "))});
    }
    rows.append({QStringLiteral("Qref"), qref, true});
    _buildMetadataRows(rows, e.metadata());
    return rows;
}

QList<_InfoRow> _ArtifactInfoTree(const ArtifactListEntry& e) {
    // An empty extension reads "N/A". Both the location and the qref can be copied.
    QList<_InfoRow> rows{
        {QStringLiteral("Name"), e.name()},
        {QStringLiteral("Location"), e.location(), true},
        {QStringLiteral("Extension"),
         e.fileExtension().isEmpty() ? QStringLiteral("N/A") : e.fileExtension()},
        {QStringLiteral("Filename"), e.filename()},
        {QStringLiteral("Author"), authorLine(e.username(), e.author())},
        {QStringLiteral("Created"), isoDatePart(e.createdAt())},
        {QStringLiteral("Modified"), isoDatePart(e.modifiedAt())},
        {QStringLiteral("Qref"), e.qref(), true},
    };
    _buildMetadataRows(rows, e.metadata());
    return rows;
}

// The information of what is selected: the artifact, else the item when no
// revision is, else the revision (asked for by its qref).
class InformationSection : public QWidget {
  public:
    // The consumer is declared last, so the clock and the widget pointers are initialised before
    // it calls rebuild.
    InformationSection(ProviderContainer& container, QWidget* parent)
        : QWidget(parent),
          clock_(*container.read(platform::state::clockProvider)),
          consumer_(this, container, [this](WidgetRef& ref) { rebuild(ref); }) {}

    // Empty before the section is first built.
    QString title() const { return header_ ? header_->title() : QString(); }
    // The shown content as text lines: the message or failure text alone, nothing while the
    // spinner shows, and otherwise "label: value" for each row, with a heading as its label alone.
    QStringList rows() const {
        if (!body_) {
            return {};
        }
        if (!body_->message().isEmpty()) {
            return {body_->message()};
        }
        if (!body_->showsContent()) {
            return {};  // the spinner
        }
        QStringList lines;
        for (const _InfoRow& row : tree_->rows()) {
            lines << (row.heading ? row.label : row.label + QStringLiteral(": ") + row.value);
        }
        return lines;
    }

  private:
    void ensureBuilt() {
        if (body_) {
            return;
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        header_ =
            new SectionHeader(QStringLiteral("Item Info"), QStringLiteral("info_outline"), this);
        layout->addWidget(header_);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        // A resizable widget takes the viewport's width, and its height comes from heightForWidth.
        // No horizontal bar is needed, because values wrap or elide.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        styleFlatScrollBar(scroll->verticalScrollBar(), QuovexTheme::of(this));
        tree_ = new InfoTree(clock_, scroll);
        scroll->setWidget(tree_);
        body_ = new SectionBody(scroll, this);
        layout->addWidget(body_, 1);
    }

    void rebuild(WidgetRef& ref) {
        ensureBuilt();
        const ListViewSelection selection = ref.watch(listViewSelectionNotifierProvider);
        // What is shown goes in this order: an artifact first, then the item while no revision is
        // selected, then the revision's fetched detail.
        if (const auto& artifact = selection.selectedArtifact()) {
            header_->set(QStringLiteral("Artifact Info"), QStringLiteral("info_outline"));
            tree_->setRows(_ArtifactInfoTree(*artifact));
            body_->showContent();
            return;
        }
        if (!selection.selectedRevision()) {
            header_->set(QStringLiteral("Item Info"), QStringLiteral("info_outline"));
            if (selection.selectedItem()) {
                tree_->setRows(_ItemInfoTree(*selection.selectedItem()));
            }
            body_->showContent();
            return;
        }
        header_->set(QStringLiteral("Revision Info"), QStringLiteral("info_outline"));
        const QString qref = selection.selectedRevision()->qref();
        // Watching the detail entry for this qref rebuilds the section as it loads, fails or
        // arrives.
        const auto detail = ref.watch(revisionDetailProvider(qref));
        if (detail.isLoading()) {
            body_->showSpinner();
        } else if (detail.hasError()) {
            body_->showError(QStringLiteral("Could not load the revision details"),
                             plainFailureReason(detail.error()),
                             [container = &ref.container(), qref] {
                                 container->invalidate(revisionDetailProvider(qref));
                             });
        } else if (!detail.requireValue()) {
            body_->showEmpty(QStringLiteral("No revision details"));
        } else {
            tree_->setRows(_RevisionInfoTree(*detail.requireValue(), qref));
            body_->showContent();
        }
    }

    platform::Clock& clock_;
    SectionHeader* header_ = nullptr;
    InfoTree* tree_ = nullptr;
    SectionBody* body_ = nullptr;
    Consumer consumer_;
};

// The selected revision's artifacts.
class ArtifactsSection : public EntrySection<ArtifactListEntry> {
  public:
    ArtifactsSection(ProviderContainer& container, QWidget* parent)
        : EntrySection(container, parent),
          consumer_(this, container, [this](WidgetRef& ref) { rebuild(ref); }) {}

  private:
    void configureView() override {
        // All rows are 48 px. Mouse tracking keeps the view receiving moves over its rows.
        view_->setUniformItemSizes(true);
        view_->setMouseTracking(true);
        // A tap selects the artifact; the copy box copies its location.
        view_->setItemDelegate(new ArtifactRowDelegate(
            &selectedQref_,
            [this](const ArtifactListEntry& artifact) {
                container_.read(listViewSelectionNotifierProvider.notifier())
                    .selectArtifact(artifact);
            },
            [this](const QString& location) { _copyToClipboard(this, clock_, location); }, view_));
    }

    void rebuild(WidgetRef& ref) {
        ensureBuilt(QStringLiteral("Artifacts"), QStringLiteral("folder"));
        const ListViewSelection selection = ref.watch(listViewSelectionNotifierProvider);
        followSelected(selection.selectedArtifact() ? selection.selectedArtifact()->qref()
                                                    : QString());
        // Without a revision, no artifacts entry is watched and only the message shows.
        if (!selection.selectedRevision()) {
            body_->showEmpty(QStringLiteral("Select a revision"));
            return;
        }
        showEntries(revisionArtifactsProvider(selection.selectedRevision()->qref()), ref,
                    QStringLiteral("No artifacts"), QStringLiteral("Could not load the artifacts"));
    }

    Consumer consumer_;
};

QWidget* separator(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    // The colour is read once, from the parent's theme when the line is made.
    palette.setColor(QPalette::Window, QuovexTheme::of(parent).separator);
    line->setPalette(palette);
    return line;
}

// The item header over the three sections, 40 : 40 : 20.
class ListDetailContent : public QWidget {
  public:
    ListDetailContent(ProviderContainer& container, QWidget* parent)
        : QWidget(parent),
          header_(new ItemHeader(*container.read(platform::state::clockProvider), this)),
          revisions_(new RevisionsSection(container, this)),
          information_(new InformationSection(container, this)),
          artifacts_(new ArtifactsSection(container, this)) {
        // The header and the separators keep their heights. The three sections split the rest by
        // the stretch factors 40, 40 and 20.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(header_);
        layout->addWidget(separator(this));
        layout->addWidget(revisions_, 40);
        layout->addWidget(separator(this));
        layout->addWidget(information_, 40);
        layout->addWidget(separator(this));
        layout->addWidget(artifacts_, 20);
    }

    void setSelection(const ListViewSelection& selection) {
        // This dereferences the selected item, so the selection must hold one. The panel calls it
        // only then.
        header_->setEntry(*selection.selectedItem());
        revisions_->setItemQref(selection.selectedItem()->qref());
    }
    // The panel reads the information section's title and rows through this.
    InformationSection* information() const { return information_; }

  private:
    ItemHeader* header_;
    RevisionsSection* revisions_;
    InformationSection* information_;
    ArtifactsSection* artifacts_;
};

}  // namespace

ListDetailPanel::ListDetailPanel(ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      consumer_(this, container, [this](WidgetRef& ref) { rebuild(ref); }) {
    // Choosing an item or revision again asks once more for what failed.
    consumer_.ref().listen(
        listViewSelectionNotifierProvider,
        [this](const std::optional<ListViewSelection>&, const ListViewSelection& next) {
            // A selected item with no revision retries its revisions. A selected revision with no
            // artifact retries its detail and its artifacts. Choosing an artifact retries nothing.
            if (next.selectedItem() && !next.selectedRevision()) {
                retryIfFailed(container_, itemRevisionsProvider(next.selectedItem()->qref()));
            }
            if (next.selectedRevision() && !next.selectedArtifact()) {
                const QString& qref = next.selectedRevision()->qref();
                retryIfFailed(container_, revisionDetailProvider(qref));
                retryIfFailed(container_, revisionArtifactsProvider(qref));
            }
        });
}

ListDetailPanel::~ListDetailPanel() = default;

QString ListDetailPanel::informationTitle() const {
    // content_ is the ListDetailContent made on the first rebuild and is null before it. A hidden
    // content means the empty state is showing, so the title is empty.
    const auto* content = static_cast<const ListDetailContent*>(content_);
    return content && content->isVisibleTo(this) ? content->information()->title() : QString();
}

QStringList ListDetailPanel::informationRows() const {
    const auto* content = static_cast<const ListDetailContent*>(content_);
    return content && content->isVisibleTo(this) ? content->information()->rows() : QStringList();
}

void ListDetailPanel::setMostWidth(int mostWidth) {
    // Only a new limit rebuilds, which clamps the width again.
    if (mostWidth != mostWidth_) {
        mostWidth_ = mostWidth;
        consumer_.updateNow();
    }
}

void ListDetailPanel::rebuild(WidgetRef& ref) {
    // The strip, the box and both of its children are built once; later rebuilds only resize and
    // switch between the empty state and the content.
    if (!box_) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(new ResizeHandle(
            [this](double dx) {
                BrowserNotifier& browser = container_.read(browserProvider.notifier());
                // The strip sits on the pane's left edge, so a drag to the left (negative dx)
                // widens the pane: 360 with dx -10 becomes 370.
                browser.setDetailPanelWidth(browser.state().detailPanelWidth() - dx);
            },
            this));
        box_ = new QWidget(this);
        box_->setAutoFillBackground(true);
        auto* stack = new QVBoxLayout(box_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        empty_ = new EmptyState(box_);
        content_ = new ListDetailContent(container_, box_);
        stack->addWidget(empty_);
        stack->addWidget(content_);
        row->addWidget(box_);
        const auto restyle = [this] {
            QPalette palette = box_->palette();
            palette.setColor(QPalette::Window, QuovexTheme::of(this).panelBackground);
            box_->setPalette(palette);
        };
        restyle();
        watchAppearance(this, restyle);
    }
    const double width = ref.watch(browserProvider).detailPanelWidth();
    const int boxWidth =
        std::clamp(int(std::lround(width)), 0, std::max(0, mostWidth_ - kHandleWidth));
    box_->setFixedWidth(boxWidth);
    setFixedWidth(kHandleWidth + boxWidth);
    const ListViewSelection selection = ref.watch(listViewSelectionNotifierProvider);
    // Only an item the list shows: never one of another place or filtered out.
    const bool any = selection.selectedItem().has_value() && ref.watch(listSelectionShownProvider);
    // Exactly one of the empty state and the content is visible at a time.
    empty_->setVisible(!any);
    content_->setVisible(any);
    if (any) {
        // Called only when an item is selected and shown, which is what setSelection requires.
        static_cast<ListDetailContent*>(content_)->setSelection(selection);
    }
}

}  // namespace quovex::app
