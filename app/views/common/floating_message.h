#pragma once

#include <QColor>
#include <QString>

#include <chrono>
#include <optional>

#include "platform/async/clock.h"

class QWidget;

namespace quovex::app {

// The toolkit's default time a message stays.
inline constexpr std::chrono::milliseconds FLOATING_MESSAGE_DEFAULT_DURATION{4000};

// Shows `text` in a short message at the bottom of the window of `widget` for
// `duration`; a message already shown there gives way to it. Nothing happens
// when `widget` is gone. `background` replaces the themed fill (the status
// colours); the clock is for tests.
void showFloatingMessage(QWidget* widget, const QString& text,
                         std::chrono::milliseconds duration = FLOATING_MESSAGE_DEFAULT_DURATION,
                         std::optional<QColor> background = std::nullopt,
                         platform::Clock& clock = platform::systemClock());

// The text of the message now shown over the window of `widget`, if any.
std::optional<QString> floatingMessageText(const QWidget* widget);

}  // namespace quovex::app
