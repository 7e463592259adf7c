#pragma once

#include <QWidget>

#include "app/theme/theme_animation.h"
#include "platform/state/state.h"

namespace quovex::app {

// The application root: turns the settings into the application's theme
// (dark or light, never the system's), text scale and locale, keeps the
// ID-token refresh alive, and holds AutoRefreshController around
// KeyboardShortcutsHandler around MediaBrowserPage.
class QuovexAssetBrowserApp : public QWidget {
    Q_OBJECT
  public:
    explicit QuovexAssetBrowserApp(platform::state::ProviderContainer& container,
                                   QWidget* parent = nullptr);
    ~QuovexAssetBrowserApp() override;

    static constexpr const char* TITLE = "Quovex Browser";

  private:
    void build(platform::state::WidgetRef& ref);

    platform::state::ProviderContainer& container_;
    ThemeAnimator themeAnimator_;
    QWidget* home_ = nullptr;
    platform::state::Consumer consumer_;
};

}  // namespace quovex::app
