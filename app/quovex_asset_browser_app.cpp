/*
 * Builds the application root from the settings, the locale and the token-refresh provider. The
 * Consumer runs build whenever the watched providers change. Each run reapplies the display name,
 * locale, animated theme and text scale. The widget tree is created only once.
 */
#include "app/quovex_asset_browser_app.h"

#include <QApplication>
#include <QLocale>

#include "app/pages/media_browser_page.h"
#include "app/providers/auth_providers.h"
#include "app/providers/settings_provider.h"
#include "app/theme/text_scale.h"
#include "app/views/common/single_child.h"
#include "app/views/header/auto_refresh_controller.h"
#include "app/views/header/keyboard_shortcuts.h"

namespace quovex::app {

using platform::state::clockProvider;
using platform::state::ProviderContainer;
using platform::state::WidgetRef;

QuovexAssetBrowserApp::QuovexAssetBrowserApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      themeAnimator_(*container.read(clockProvider)),
      consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {}

QuovexAssetBrowserApp::~QuovexAssetBrowserApp() = default;

void QuovexAssetBrowserApp::build(WidgetRef& ref) {
    const AppSettings settings = ref.watch(settingsProvider);
    // Watched only for its effect: the token refresh timers run while this app watches it.
    ref.watch(authTokenAutoRefreshProvider);

    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(TITLE));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    themeAnimator_.animateTo(settings.useDarkTheme() ? QuovexTheme::darkTheme()
                                                     : QuovexTheme::lightTheme());
    setTextScale(settings.uiFontScale());

    // Later rebuilds caused by settings changes keep the existing pages and their state.
    if (!home_) {
        auto* page = new MediaBrowserPage(container_);
        auto* shortcuts = new KeyboardShortcutsHandler(container_, page);
        home_ = new AutoRefreshController(container_, shortcuts);
        setSingleChild(this, home_);
    }
}

}  // namespace quovex::app
