/*
 * Puts a centred FailureView inside a column padded by 16 pixels and paints a rounded rectangle of
 * the theme's surface colour behind it. The retry callback goes straight to the view, and the
 * card's size hint is always 440 by 240.
 */
#include "app/views/common/failure_card.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/quovex_theme.h"
#include "app/views/common/failure_view.h"

namespace quovex::app {

namespace {

constexpr QSize CARD_SIZE{440, 240};
constexpr int CARD_PADDING = 16;
constexpr double CARD_RADIUS = 12;

}  // namespace

FailureCard::FailureCard(std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent),
      view_(new FailureView(FailureView::Form::centred, std::move(onRetry), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(CARD_PADDING, CARD_PADDING, CARD_PADDING, CARD_PADDING);
    column->addWidget(view_);
}

QSize FailureCard::sizeHint() const {
    return CARD_SIZE;
}

void FailureCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The surface colour is read again at every paint, so the card keeps no stored colour that
    // could go stale.
    painter.setBrush(QuovexTheme::of(this).surface);
    painter.drawRoundedRect(QRectF(rect()), CARD_RADIUS, CARD_RADIUS);
}

}  // namespace quovex::app
