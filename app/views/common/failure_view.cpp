/*
 * Shows a failure title, an optional reason and a retry button in one of two layouts chosen at
 * construction: a centred column between stretches, or a compact grid row. setFailure stores the
 * texts and puts the whole reason in the tooltip. fit then sizes the labels for the current width;
 * it runs again on every resize, every line-count change and every restyle. The compact form has
 * only the title label and writes title and bounded reason into it, elided to one line or capped
 * at maxLines_ wrapped lines. The centred form hides the reason when the view is too short.
 */
#include "app/views/common/failure_view.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "app/theme/appearance_watch.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"

namespace quovex::app {

namespace {

// Lines of the centred form at most this wide.
constexpr int MOST_LINE_WIDTH = 480;
constexpr int CENTRED_MARGIN = 24;
constexpr int MOST_REASON_CHARS = 400;
// Below this width the compact form puts its button under the text.
constexpr int NARROW_WIDTH = 360;

// One paragraph of a bounded length, whatever the service sent.
QString bounded(const QString& text) {
    // simplified() folds newlines and runs of spaces into single spaces, so a multi-line message
    // becomes one paragraph. Text longer than 400 characters keeps its first 400 and gains an
    // ellipsis, so 1000 characters become 401.
    QString line = text.simplified();
    if (line.size() > MOST_REASON_CHARS) {
        line = line.left(MOST_REASON_CHARS) + QStringLiteral("…");
    }
    return line;
}

// Changes only the WindowText role, which a QLabel uses for its text, and keeps the rest of the
// inherited palette.
void colour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

FailureView::FailureView(Form form, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), form_(form) {
    // The label shows this name in the material icon font that restyle sets.
    icon_ = new QLabel(QStringLiteral("error_outline"), this);
    titleLabel_ = new QLabel(this);
    // The compact form says the reason on the title's line.
    reasonLabel_ = form_ == Form::centred ? new QLabel(this) : nullptr;
    // The compact form's null reason label is skipped.
    for (QLabel* label : {titleLabel_, reasonLabel_}) {
        if (label) {
            // The service's and the user's words, never markup.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
        }
    }
    retry_ = new QPushButton(QStringLiteral("Try again"), this);
    retry_->setObjectName(QStringLiteral("failureRetryButton"));
    retry_->setCursor(Qt::PointingHandCursor);
    // The button cannot take keyboard focus, so clicking it leaves the focus where it was.
    retry_->setFocusPolicy(Qt::NoFocus);
    // The callback is moved into the lambda; an empty function makes a click do nothing.
    connect(retry_, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) {
            onRetry();
        }
    });
    if (form_ == Form::centred) {
        // Centred by stretches, so that the lines take the view's width and
        // wrap there instead of at a label's guess.
        auto* column = new QVBoxLayout(this);
        column->setSpacing(8);
        column->addStretch(1);
        icon_->setAlignment(Qt::AlignCenter);
        column->addWidget(icon_);
        // Runs only in the centred form, where both labels exist.
        for (QLabel* label : {titleLabel_, reasonLabel_}) {
            label->setAlignment(Qt::AlignCenter);
            column->addWidget(label);
        }
        column->addWidget(retry_, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // An Ignored horizontal policy keeps the text's width from widening the row. The label
        // takes what column 1 leaves, and fit elides or wraps the text to that width.
        titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        icon_->setAlignment(Qt::AlignCenter);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(8, 4, 8, 4);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(4);
        // The text column takes all spare width; the icon and the button keep their hints.
        grid->setColumnStretch(1, 1);
        // The grid is still empty, so the count check in placeCompact makes it place all three
        // widgets, whatever placedNarrow_ holds.
        placeCompact();
    }
    // Each appearance change reruns restyle, which ends in fit, so sizes follow the new fonts.
    watchAppearance(this, [this] { restyle(); });
    restyle();
}

QString FailureView::text() const {
    // For example, title "Could not load" with reason "timeout" gives "Could not load: timeout";
    // an empty reason leaves the title alone.
    return reason_.isEmpty() ? title_ : title_ + QStringLiteral(": ") + bounded(reason_);
}

void FailureView::setFailure(const QString& title, const QString& reason) {
    title_ = title;
    reason_ = reason;
    // The tooltip holds the reason unbounded on its own line, because the labels show only bounded
    // or elided text.
    setToolTip(reason.isEmpty() ? title : title + QStringLiteral("\n") + reason);
    // The compact label is filled later by fit, from text().
    if (form_ == Form::centred) {
        titleLabel_->setText(title);
        reasonLabel_->setText(bounded(reason));
    }
    fit();
}

void FailureView::setMaxLines(int lines) {
    // Values below one become one; for example, 0 or -2 give a single elided line.
    maxLines_ = std::max(1, lines);
    fit();
}

void FailureView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

// Wide, the button ends the line; narrow (a side column), it goes under the text.
void FailureView::placeCompact() {
    auto* grid = static_cast<QGridLayout*>(layout());
    // Narrow needs both more than one line and a width under 360, so a one-line view always keeps
    // its button at the end of the row.
    const bool narrow = maxLines_ > 1 && width() < NARROW_WIDTH;
    // fit calls this on every resize, so nothing moves unless the form changes; a count of zero
    // means the first call.
    if (placedNarrow_ == narrow && grid->count() > 0) {
        return;
    }
    placedNarrow_ = narrow;
    // The three widgets are removed and added again so that they can change cells.
    for (QWidget* widget : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(titleLabel_),
                            static_cast<QWidget*>(retry_)}) {
        grid->removeWidget(widget);
    }
    const Qt::Alignment line = narrow ? Qt::AlignTop : Qt::AlignVCenter;
    grid->addWidget(icon_, 0, 0, line);
    grid->addWidget(titleLabel_, 0, 1, line);
    if (narrow) {
        // When narrow, the button goes in row 1 under the text column, lined up with the text's
        // left edge.
        grid->addWidget(retry_, 1, 1, Qt::AlignLeft);
    } else {
        grid->addWidget(retry_, 0, 2, Qt::AlignVCenter);
    }
}

void FailureView::fit() {
    if (form_ == Form::compact) {
        placeCompact();
        const QFontMetrics metrics(titleLabel_->font());
        titleLabel_->setWordWrap(maxLines_ > 1);
        titleLabel_->setAlignment(Qt::AlignLeft |
                                  (placedNarrow_ ? Qt::AlignTop : Qt::AlignVCenter));
        // With one line, text() is elided to the label's current width, and any height limits left
        // from the multi-line mode are lifted.
        if (maxLines_ == 1) {
            titleLabel_->setText(
                metrics.elidedText(text(), Qt::ElideRight, std::max(0, titleLabel_->width())));
            titleLabel_->setMaximumHeight(QWIDGETSIZE_MAX);
            titleLabel_->setMinimumHeight(0);
        } else {
            // Whole lines only; the tooltip holds the rest.
            titleLabel_->setText(text());
            // Lays out maxLines_ lines of "x" to get the height of exactly that many lines in this
            // font. With three lines, a height cap of three line heights cuts off any further
            // wrapped line.
            const int most =
                metrics
                    .boundingRect(QRect(0, 0, 10000, 10000), Qt::TextWordWrap,
                                  QStringList(maxLines_, QStringLiteral("x")).join(u'\n'))
                    .height();
            titleLabel_->setMaximumHeight(most);
            const int textWidth = std::max(1, titleLabel_->width());
            // The old minimum is cleared first, because heightForWidth never returns less than the
            // current minimum height.
            titleLabel_->setMinimumHeight(0);
            // The minimum is the wrapped height at the current width, clamped to the cap, so the
            // text is neither squeezed nor allowed past maxLines_.
            titleLabel_->setMinimumHeight(
                std::clamp(titleLabel_->heightForWidth(textWidth), 0, most));
        }
        // The wrapped lines take the height they need: a short column
        // shrinks what is below instead of cutting the message.
        if (width() > 0) {
            const QMargins margins = layout()->contentsMargins();
            // The row is as tall as the tallest of the icon and the label's minimum. The label's
            // size hint counts only with one line; otherwise it is multiplied by zero.
            const int line =
                std::max({icon_->sizeHint().height(), titleLabel_->minimumHeight(),
                          titleLabel_->sizeHint().height() * (maxLines_ == 1 ? 1 : 0)});
            const int button = retry_->sizeHint().height();
            const int needed =
                margins.top() + margins.bottom() +
                (placedNarrow_
                     ? line + static_cast<QGridLayout*>(layout())->verticalSpacing() + button
                     : std::max(line, button));
            // The height is set only when it differs, because a new fixed height resizes the view
            // and so calls fit again.
            if (needed != minimumHeight() || needed != maximumHeight()) {
                setFixedHeight(needed);
            }
        }
        return;
    }
    const int side = std::max(CENTRED_MARGIN, (width() - MOST_LINE_WIDTH) / 2);
    layout()->setContentsMargins(side, CENTRED_MARGIN, side, CENTRED_MARGIN);
    // The layout centres by size hints, which know nothing of wrapping.
    const int lineWidth = std::max(1, width() - 2 * side);
    for (QLabel* label : {titleLabel_, reasonLabel_}) {
        // A label's height for a width is at least its minimum height.
        label->setMinimumHeight(0);
        label->setMinimumHeight(std::max(0, label->heightForWidth(lineWidth)));
    }
    reasonLabel_->setVisible(!reasonLabel_->text().isEmpty());
    // Too short for every line: the reason gives way, the tooltip keeps it.
    const int spacing = static_cast<QBoxLayout*>(layout())->spacing();
    // The total is both margins, the icon, both wrapped labels, the button and the three spacings
    // between these four stacked widgets.
    const int needed = 2 * CENTRED_MARGIN + icon_->sizeHint().height() +
                       titleLabel_->minimumHeight() + reasonLabel_->minimumHeight() +
                       retry_->sizeHint().height() + 3 * spacing;
    // This waits until the view has a height. The visibility set above runs on every fit, so the
    // reason comes back once there is room for it.
    if (height() > 0 && needed > height()) {
        reasonLabel_->hide();
    }
}

// Sets fonts, colours and button padding for the form: a 48-point icon when centred and an
// 18-point one when compact, with theme colours for the text.
void FailureView::restyle() {
    const QuovexColors& colors = QuovexTheme::of(this);
    const bool centred = form_ == Form::centred;
    icon_->setFont(materialIconFont(centred ? 48 : 18));
    colour(icon_, brand::failure);
    titleLabel_->setFont(centred ? scaledFont(16, QFont::Medium) : scaledFont(12.5));
    colour(titleLabel_, colors.textSecondary);
    if (reasonLabel_) {
        reasonLabel_->setFont(scaledFont(13));
        colour(reasonLabel_, colors.textMuted);
    }
    retry_->setFont(scaledFont(centred ? 13 : 12.5, QFont::Medium));
    // The button is drawn as an accent outline on a transparent fill that turns surfaceAlt1 on
    // hover. %1 colours both the text and the border; %3 is the padding, larger in the centred
    // form.
    retry_->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1;"
                       " border: 1px solid %1; border-radius: 6px;"
                       " padding: %3; }"
                       "QPushButton:hover { background: %2; }")
            .arg(brand::accent.name(), colors.surfaceAlt1.name(),
                 centred ? QStringLiteral("6px 16px") : QStringLiteral("2px 10px")));
    // New fonts change label heights and elision, so the sizes are worked out again.
    fit();
}

}  // namespace quovex::app
