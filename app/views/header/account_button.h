#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "platform/state/state.h"

namespace quovex::app {

// The right end of the header: "Sign In", or the signed-in user's avatar
// with the account menu.
QWidget* createUserAccountButton(platform::state::ProviderContainer& container, QWidget* parent);

// The avatar's letter: the first character (a whole grapheme, so an emoji
// stays whole) of the display name, else of the e-mail address, else "U",
// in upper case.
QString userInitial(const std::optional<QString>& displayName, const std::optional<QString>& email);

// `text` as a tooltip that shows it literally, elided when very long.
QString plainToolTip(const QString& text);

}  // namespace quovex::app
