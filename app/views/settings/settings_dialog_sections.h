#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/state/state.h"

class QWidget;

namespace quovex::app {

// The section views of the settings dialog, each made when its entry is
// selected and deleted when another is.
QWidget* createAccountSection(platform::state::ProviderContainer& container, QWidget* parent);
QWidget* createPreferencesSection(platform::state::ProviderContainer& container, QWidget* parent);
QWidget* createShortcutsSection(platform::state::ProviderContainer& container, QWidget* parent);
QWidget* createStorageSection(platform::state::ProviderContainer& container, QWidget* parent);
QWidget* createAboutSection(platform::state::ProviderContainer& container, QWidget* parent);

// The avatar's letter: the display name's first character in upper case,
// else the e-mail address's; "U" for none or an empty one.
QString getAvatarInitial(const std::optional<QString>& displayName,
                         const std::optional<QString>& email);
// "512 B", "1.5 KB", "1.0 MB", "1.00 GB".
QString formatBytes(qint64 bytes);
// "Small" … "Extra Large" for a text scale.
QString fontSizeLabel(double scale);

namespace detail {
QCoro::Task<qint64> measureThumbnailCache(platform::state::Ref& ref);
}  // namespace detail

// The size of the video thumbnail cache in bytes; measured again when
// invalidated (by Clear Cache, and each time Storage is shown).
inline const auto cacheSizeProvider = platform::state::FutureProvider<qint64>(
    [](platform::state::Ref& ref) { return detail::measureThumbnailCache(ref); },
    "cacheSizeProvider");

}  // namespace quovex::app
