// The application root: theme mode and text scale from the settings.
#include <QtTest>

#include <QScrollArea>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>

#include "app/pages/media_browser_page.h"
#include "app/providers/auth_providers.h"
#include "app/providers/session_provider.h"
#include "app/providers/settings_provider.h"
#include "app/quovex_asset_browser_app.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/window_overlay.h"
#include "app/views/header/auto_refresh_controller.h"
#include "app/views/header/keyboard_shortcuts.h"
#include "app/views/settings/settings_dialog.h"
#include "platform/async/event_loop.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_control_plane.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::processPendingEvents;
using quovex::test::awaitTask;

namespace {

// QFontInfo gives the pixel size the font actually resolves to, so sizes set in points or in
// pixels compare alike.
int textPixels(const QWidget* widget) {
    return QFontInfo(widget->font()).pixelSize();
}

// The text size of a page's widget and of a label in a dialog of the window.
std::pair<int, int> pageAndDialogText(QWidget& root) {
    // The dialog is parented to the root, so its label takes the root's font. The dialog lives on
    // the stack and deletes the label when the function returns.
    QDialog dialog(&root);
    auto* label = new QLabel(QStringLiteral("Remove item"), &dialog);
    (new QVBoxLayout(&dialog))->addWidget(label);
    // The first value is the browser page's size and the second the dialog label's; both should
    // follow the scale setting.
    return {textPixels(root.findChild<MediaBrowserPage*>()), textPixels(label)};
}

// The opaque colours of `own` that the other palette lacks.
QSet<QRgb> onlyIn(const QuovexColors& own, const QuovexColors& other) {
    // Every listed colour is compared by rgb(), which reports full alpha, so translucent entries
    // are filtered by alpha below rather than by value.
    const auto all = [](const QuovexColors& c) {
        return QList<QColor>{
            c.background,      c.backgroundAlt,  c.surface,        c.headerBackground,
            c.panelBackground, c.cardBackground, c.tileBackground, c.surfaceAlt1,
            c.surfaceAlt2,     c.menuBackground, c.surfaceAlt3,    c.surfaceAlt4,
            c.border,          c.inputBorder,    c.borderSubtle,   c.separator,
            c.textPrimary,     c.textSecondary,  c.textTertiary,   c.textSubtle,
            c.textMuted,       c.textHint,       c.textDisabled};
    };
    QSet<QRgb> others;
    for (const QColor& color : all(other)) {
        others.insert(color.rgb());
    }
    QSet<QRgb> result;
    for (const QColor& color : all(own)) {
        // White is the text on accent (the logo, selections) in both looks.
        if (color.alpha() == 255 && color.rgb() != 0xFFFFFFFFu && !others.contains(color.rgb())) {
            result.insert(color.rgb());
        }
    }
    return result;
}

// Pixels of `image` in one of `colours`, with the first place found.
int countIn(const QImage& image, const QSet<QRgb>& colours, QPoint* first) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // OR-ing in full alpha makes the pixel match the opaque rgb() values held in the set;
            // the alpha test then rejects pixels that were not opaque to begin with.
            if (colours.contains(image.pixel(x, y) | 0xFF000000u) &&
                qAlpha(image.pixel(x, y)) == 255) {
                // Only the first match sets `first`, because count is zero just once; the count
                // keeps rising for later matches.
                if (count++ == 0 && first) {
                    *first = QPoint(x, y);
                }
            }
        }
    }
    return count;
}

// A page that can browse (an anonymous tenant) against a control plane on
// loopback that has nothing to give.
struct BrowsingPage {
    // Members are built in declaration order: plane, then listening (which starts the server),
    // then fixture. The server is therefore listening before the fixture and its container exist.
    // The lambda reads plane.baseUrl() and fixture.clock through `this` when the provider is
    // built.
    BrowsingPage()
        : fixture({controlPlaneServiceProvider.overrideWith([this](quovex::platform::state::Ref&) {
                       return std::make_shared<ControlPlaneService>(ControlPlaneService::Options{
                           .controlPlaneUrl = plane.baseUrl(), .clock = &fixture.clock});
                   }),
                   firebaseEnabledProvider.overrideWithValue(false)}) {}
    quovex::test::FakeControlPlane plane;
    bool listening = plane.listen();
    quovex::test::ViewFixture fixture;
};

}  // namespace

class QuovexAssetBrowserAppTest : public QObject {
    Q_OBJECT
  private slots:
    void theHomeNestsTheThreeOutermostViews() {
        quovex::test::ViewFixture fixture;
        // The expected chain is root, then AutoRefreshController, then KeyboardShortcutsHandler as
        // its direct child, then MediaBrowserPage as the handler's direct child.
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
        // At scale 1.2 the size is 14 × 1.2 = 16.8. Only 17 px passes (17/14 ≈ 1.214, off by
        // 0.014); 16 px (≈ 1.143) would fail the 0.03 bound.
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
        // A point of the grid away from its message, right of the playlist column.
        QCOMPARE(light.pixelColor(260, 200).rgb(), lightColors.backgroundAlt.rgb());
        quovex::test::saveScreenshot(&root, "root_light");

        // The system's appearance plays no part: back to dark by the setting alone.
        fixture.container().read(settingsProvider.notifier()).setDarkTheme(true);
        processPendingEvents();
        fixture.clock.advance(208ms);
        processPendingEvents();
        QCOMPARE(&QuovexTheme::of(page), &darkColors);
        // Going back to dark takes the same 208 ms in a single step. Only the setting changed, so
        // the system appearance cannot be what chose dark.
        QCOMPARE(page->grab().toImage().pixelColor(260, 200).rgb(), darkColors.backgroundAlt.rgb());
    }

    // Views made before a switch follow it: drop-downs, pills, the search
    // field, the empty state; nothing keeps a colour of the other palette.
    void theWholePageFollowsAThemeSwitchBothWays() {
        BrowsingPage browsing;
        auto& container = browsing.fixture.container();
        awaitTask(container.read(settingsProvider.notifier()).flush());
        // An anonymous tenant lets the page browse, here against a control plane that returns
        // nothing.
        container.read(settingsProvider.notifier()).setAnonymousTenantId(QStringLiteral("demo"));
        QuovexAssetBrowserApp root(container);
        root.resize(1400, 900);
        root.show();
        processPendingEvents();
        auto* field = root.findChild<QLineEdit*>(QStringLiteral("searchField"));
        QVERIFY(field);
        // Typing a query populates the page with search views such as pills, drop-downs and the
        // empty state, before the palette changes.
        QTest::keyClicks(field, QStringLiteral("shots"));
        processPendingEvents();
        QVERIFY(!root.findChildren<QComboBox*>().isEmpty());
        const QSet<QRgb> darkOnly = onlyIn(darkColors, lightColors);
        const QSet<QRgb> lightOnly = onlyIn(lightColors, darkColors);
        QPoint at;
        // The start is dark, so no colour found only in the light palette may appear yet.
        QCOMPARE(countIn(root.grab().toImage(), lightOnly, &at), 0);

        container.read(settingsProvider.notifier()).setDarkTheme(false);
        processPendingEvents();
        // 300 ms covers the 208 ms transition. qWait then lets the event loop run 20 ms of real
        // time before grabbing.
        browsing.fixture.clock.advance(300ms);
        processPendingEvents();
        QTest::qWait(20);
        processPendingEvents();
        const QImage light = root.grab().toImage();
        quovex::test::saveScreenshot(&root, "root_switched_light");
        // `at` receives the first stray pixel, so a failure message points at where the old
        // palette was left.
        const int stray = countIn(light, darkOnly, &at);
        QVERIFY2(stray == 0, qPrintable(QStringLiteral("%1 dark pixels, first at %2,%3")
                                            .arg(stray)
                                            .arg(at.x())
                                            .arg(at.y())));
        for (QComboBox* combo : root.findChildren<QComboBox*>()) {
            // Each combo's list view is grabbed on its own, because root.grab() does not include
            // the drop-down lists.
            QCOMPARE(countIn(combo->view()->grab().toImage(), darkOnly, &at), 0);
        }

        container.read(settingsProvider.notifier()).setDarkTheme(true);
        processPendingEvents();
        browsing.fixture.clock.advance(300ms);
        processPendingEvents();
        QTest::qWait(20);
        processPendingEvents();
        const QImage dark = root.grab().toImage();
        quovex::test::saveScreenshot(&root, "root_switched_dark");
        const int strayLight = countIn(dark, lightOnly, &at);
        QVERIFY2(strayLight == 0, qPrintable(QStringLiteral("%1 light pixels, first at %2,%3")
                                                 .arg(strayLight)
                                                 .arg(at.x())
                                                 .arg(at.y())));
        // Clearing the tenant and waiting for the flush lets the settings write finish before the
        // page and fixture are destroyed.
        container.read(settingsProvider.notifier()).setAnonymousTenantId(std::nullopt);
        awaitTask(container.read(settingsProvider.notifier()).flush());
    }

    // The dialog's own Dark Theme switch restyles the dialog it sits in.
    void theSettingsDialogFollowsItsOwnThemeSwitch() {
        quovex::test::ViewFixture fixture;
        auto& container = fixture.container();
        awaitTask(container.read(settingsProvider.notifier()).flush());
        QuovexAssetBrowserApp root(container);
        root.resize(1200, 800);
        root.show();
        processPendingEvents();
        showSettingsDialog(container, &root);
        processPendingEvents();
        auto* dialog = root.findChild<SettingsDialog*>();
        QVERIFY(dialog);
        // Section 1 is the one holding darkThemeSwitch, which is looked up next.
        dialog->selectSection(1);
        processPendingEvents();
        auto* toggle = dialog->findChild<QWidget*>(QStringLiteral("darkThemeSwitch"));
        const QSet<QRgb> darkOnly = onlyIn(darkColors, lightColors);
        const QSet<QRgb> lightOnly = onlyIn(lightColors, darkColors);
        QPoint at;
        // The settings start dark. The first click switches to light and the second back to dark,
        // each followed by the same 300 ms advance and short real wait.
        for (const bool toLight : {true, false}) {
            QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
            processPendingEvents();
            fixture.clock.advance(300ms);
            processPendingEvents();
            QTest::qWait(20);
            processPendingEvents();
            // The click must reach the settings notifier itself, not only redraw the switch.
            QCOMPARE(container.read(settingsProvider).useDarkTheme(), !toLight);
            const int stray =
                countIn(dialog->grab().toImage(), toLight ? darkOnly : lightOnly, &at);
            quovex::test::saveScreenshot(
                dialog, toLight ? "settings_switched_light" : "settings_switched_dark");
            QVERIFY2(stray == 0, qPrintable(QStringLiteral("%1 stray pixels, first at %2,%3")
                                                .arg(stray)
                                                .arg(at.x())
                                                .arg(at.y())));
        }
        // The dialog is closed through its overlay and the settings flushed, so nothing is still
        // pending when the root and fixture are destroyed.
        WindowOverlay::of(dialog)->dismiss();
        processPendingEvents();
        awaitTask(container.read(settingsProvider.notifier()).flush());
    }

    // Every text of the page grows with the scale, and the pills with their labels.
    void theTextScaleReachesTheWholePage() {
        BrowsingPage browsing;
        auto& container = browsing.fixture.container();
        QuovexAssetBrowserApp root(container);
        root.resize(1400, 900);
        root.show();
        processPendingEvents();
        auto* field = root.findChild<QLineEdit*>(QStringLiteral("searchField"));
        QTest::keyClicks(field, QStringLiteral("shots"));
        QWidget* pill = root.findChild<QWidget*>(QStringLiteral("Images"));
        QVERIFY(pill);
        // Both baselines are taken at scale 1.0, before the change below.
        const int pillWidth = pill->sizeHint().width();
        const int fieldText = QFontInfo(field->font()).pixelSize();
        container.read(settingsProvider.notifier()).setUIFontScale(1.2);
        processPendingEvents();
        QTest::qWait(20);
        processPendingEvents();
        quovex::test::saveScreenshot(&root, "root_text_scale_1_2");
        // The bound here is 0.1, looser than the page check above, because the field's size may
        // round further from 14 × 1.2.
        QVERIFY(qAbs(QFontInfo(field->font()).pixelSize() / double(fieldText) - 1.2) < 0.1);
        // The pill's laid-out width at 1.2 must exceed its size hint at 1.0, which shows that it
        // grew along with its label.
        QVERIFY(pill->width() > pillWidth);
        // Each pill whole in its row, the last one too.
        auto* pills = root.findChild<QScrollArea*>(QStringLiteral("filterPills"));
        // Each visible pill's rectangle, mapped into viewport coordinates, must lie wholly inside
        // the viewport, so none is clipped at the row's end. A failure names the pill by its
        // object name.
        for (QWidget* shown : pills->widget()->findChildren<QWidget*>()) {
            if (shown->isVisibleTo(pills)) {
                QVERIFY2(pills->viewport()->rect().contains(
                             QRect(shown->mapTo(pills->viewport(), QPoint()), shown->size())),
                         qPrintable(shown->objectName()));
            }
        }
        // The scale is put back to 1.0 and flushed, so the write finishes before teardown.
        container.read(settingsProvider.notifier()).setUIFontScale(1.0);
        processPendingEvents();
        awaitTask(container.read(settingsProvider.notifier()).flush());
    }
};

QTEST_MAIN(QuovexAssetBrowserAppTest)
#include "test_quovex_asset_browser_app.moc"
