/*
 * Builds the two failure surfaces of the lineage view. One is a card opened over the window whose
 * "Try again" finishes that overlay with true. The other is a compact strip whose "Try again" runs
 * the caller's callback.
 */
#include "app/views/details/lineage_failure.h"

#include <QPointer>
#include <QPushButton>

#include "app/views/common/failure_card.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/window_overlay.h"

namespace quovex::app {

QCoro::Task<bool> showLineageFailure(QWidget* context, QString reason) {
    auto* card = new FailureCard({});
    card->setObjectName(QStringLiteral("lineageFailure"));
    card->setFocusPolicy(Qt::StrongFocus);
    QPointer<FailureCard> self(card);
    // The card is reached through a guarded pointer. If the card is gone, or no overlay holds it,
    // the click does nothing.
    QObject::connect(card->view()->retryButton(), &QPushButton::clicked, card, [self] {
        if (WindowOverlay* layer = self ? WindowOverlay::of(self) : nullptr) {
            layer->finish(true);
        }
    });
    card->view()->setFailure(QStringLiteral("Could not load the lineage"), reason);
    const std::optional<bool> again =
        co_await WindowOverlay::openFor<bool>(context, card, WindowOverlay::Options{});
    // Closing the card without a retry finishes the overlay with no value, which reads as false.
    co_return again.value_or(false);
}

QWidget* lineageArtifactsNotice(const QString& reason, std::function<void()> onRetry) {
    auto* notice = new FailureView(FailureView::Form::compact, std::move(onRetry));
    notice->setObjectName(QStringLiteral("lineageArtifactsFailure"));
    notice->setFailure(QStringLiteral("Could not load the artifacts of this revision"), reason);
    notice->setContentsMargins(16, 8, 16, 8);
    return notice;
}

}  // namespace quovex::app
