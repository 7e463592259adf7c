// The application root: theme mode and text scale from the settings.
#include <QtTest>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "app/pages/media_browser_page.h"
#include "app/providers/settings_provider.h"
#include "app/quovex_asset_browser_app.h"
#include "app/theme/quovex_theme.h"
#include "app/views/auto_refresh_controller.h"
#include "app/views/keyboard_shortcuts.h"
#include "platform/async/event_loop.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::processPendingEvents;

namespace {

int textPixels(const QWidget* widget) {
    return QFontInfo(widget->font()).pixelSize();
}

// The text size of a page's widget and of a label in a dialog of the window.
std::pair<int, int> pageAndDialogText(QWidget& root) {
    QDialog dialog(&root);
    auto* label = new QLabel(QStringLiteral("Remove item"), &dialog);
    (new QVBoxLayout(&dialog))->addWidget(label);
    return {textPixels(root.findChild<MediaBrowserPage*>()), textPixels(label)};
}

}  // namespace

class QuovexAssetBrowserAppTest : public QObject {
    Q_OBJECT
  private slots:
    void theHomeNestsTheThreeOutermostViews() {
        quovex::test::ViewFixture fixture;
        QuovexAssetBrowserApp root(fixture.container());
        auto* refresh = root.findChild<AutoRefreshController*>();
        QVERIFY(refresh);
        auto* shortcuts = refresh->findChild<KeyboardShortcutsHandler*>();
        QVERIFY(shortcuts);
        QCOMPARE(shortcuts->parentWidget(), refresh);
        QCOMPARE(shortcuts->findChild<MediaBrowserPage*>()->parentWidget(), shortcuts);
        QCOMPARE(QLocale().name(), "en_US");
    }

    void theFontScaleReplacesThePlatformTextSize() {
        quovex::test::ViewFixture fixture;
        // A large platform size must not show through.
        QApplication::setFont(QFont(QApplication::font().family(), 24));
        QuovexAssetBrowserApp root(fixture.container());
        processPendingEvents();
        const auto [page, dialog] = pageAndDialogText(root);
        QCOMPARE(page, 14);
        QCOMPARE(dialog, 14);

        fixture.container().read(settingsProvider.notifier()).setUIFontScale(1.2);
        processPendingEvents();
        const auto [largerPage, largerDialog] = pageAndDialogText(root);
        QVERIFY(qAbs(largerPage / 14.0 - 1.2) < 0.03);
        QVERIFY(qAbs(largerDialog / 14.0 - 1.2) < 0.03);
        fixture.container().read(settingsProvider.notifier()).setUIFontScale(1.0);
        processPendingEvents();
        QCOMPARE(pageAndDialogText(root).first, 14);
    }

    void switchingTheThemeAnimatesToTheOtherPalette() {
        quovex::test::ViewFixture fixture;
        QuovexAssetBrowserApp root(fixture.container());
        root.resize(1000, 640);
        root.show();
        processPendingEvents();
        auto* page = root.findChild<MediaBrowserPage*>();
        QCOMPARE(&QuovexTheme::of(page), &darkColors);
        QVERIFY(QuovexTheme::isDarkMode(page));
        quovex::test::saveScreenshot(&root, "root_dark");

        fixture.container().read(settingsProvider.notifier()).setDarkTheme(false);
        processPendingEvents();
        // The change is animated: part-way the window colour lies between both.
        fixture.clock.advance(48ms);
        processPendingEvents();
        const QColor early = page->palette().color(QPalette::Window);
        QVERIFY(early != darkColors.background && early != lightColors.background);
        QVERIFY(QuovexTheme::isDarkMode(page));
        fixture.clock.advance(160ms);
        processPendingEvents();
        QCOMPARE(&QuovexTheme::of(page), &lightColors);
        QVERIFY(!QuovexTheme::isDarkMode(page));
        QCOMPARE(page->palette().color(QPalette::Window), lightColors.background);
        const QImage light = page->grab().toImage();
        QCOMPARE(light.pixelColor(40, 320).rgb(), lightColors.backgroundAlt.rgb());
        quovex::test::saveScreenshot(&root, "root_light");

        // The system's appearance plays no part: back to dark by the setting alone.
        fixture.container().read(settingsProvider.notifier()).setDarkTheme(true);
        processPendingEvents();
        fixture.clock.advance(208ms);
        processPendingEvents();
        QCOMPARE(&QuovexTheme::of(page), &darkColors);
        QCOMPARE(page->grab().toImage().pixelColor(40, 320).rgb(), darkColors.backgroundAlt.rgb());
    }
};

QTEST_MAIN(QuovexAssetBrowserAppTest)
#include "test_quovex_asset_browser_app.moc"
