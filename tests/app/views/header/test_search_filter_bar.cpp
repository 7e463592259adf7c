// The search and filter bar, its chips, and the breadcrumb bar.
#include <QScrollArea>
#include <QtTest>

#include "app/theme/text_scale.h"

#include <QLabel>
#include <QLineEdit>

#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/project_names_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/theme/quovex_theme.h"
#include "app/views/header/search_filter_bar.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/browse_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
using quovex::test::BrowseFixture;

namespace {

// Lists pills in this fixed order, not in layout order. A pill counts only if it and its
// "filterPills" container are both visible within the bar, so a hidden container hides all five.
QStringList shownPills(SearchFilterBar& bar) {
    QStringList shown;
    for (const char* name : {"Clear", "Images", "Videos", "Today", "Week"}) {
        auto* pill = bar.findChild<QWidget*>(QString::fromLatin1(name));
        if (pill && pill->isVisibleTo(&bar) &&
            bar.findChild<QWidget*>("filterPills")->isVisibleTo(&bar)) {
            shown.append(QString::fromLatin1(name));
        }
    }
    return shown;
}

// Clicks the widget's centre by default; because QPoint() is null, a click at the origin also goes
// to the centre.
void click(QWidget* widget, QPoint at = {}) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    processPendingEvents();
}

// A bar over the real providers with nobody signed in.
struct Bar {
    // Starts the browse fixture with any overrides and shows a 900-wide bar, wide enough for all
    // five pills.
    explicit Bar(std::vector<quovex::platform::state::Override> overrides = {}) {
        fixture.start(std::move(overrides));
        bar = std::make_unique<SearchFilterBar>(fixture.container());
        bar->resize(900, 100);
        bar->show();
        processPendingEvents();
    }
    QLineEdit* field() { return bar->findChild<QLineEdit*>("searchField"); }
    MediaFilters filters() { return fixture.container().read(mediaFiltersProvider); }
    QStringList chips() { return fixture.container().read(searchChipsProvider); }
    QString query() { return fixture.container().read(searchQueryProvider); }
    bool clearSelected() {
        // The selected pill is filled with the accent.
        QWidget* pill = bar->findChild<QWidget*>("Clear");
        // Samples the Clear pill's pixel at its middle, two pixels from the top, and compares its
        // colour with the accent.
        return pill->grab().toImage().pixelColor(pill->width() / 2, 2).rgb() == brand::accent.rgb();
    }

    BrowseFixture fixture;
    std::unique_ptr<SearchFilterBar> bar;
};

}  // namespace

class SearchFilterBarTest : public QObject {
    Q_OBJECT
  private slots:
    // The dark theme is set before each test so the colour checks compare against known theme
    // colours.
    void init() { QuovexTheme::apply(QuovexTheme::darkTheme()); }

    // Grid mode shows all five pills; list mode hides Images and Videos but keeps the filter
    // already chosen.
    void thePillsFollowTheMode() {
        Bar b;
        QCOMPARE(shownPills(*b.bar), (QStringList{"Clear", "Images", "Videos", "Today", "Week"}));
        click(b.bar->findChild<QWidget*>("Videos"));
        QCOMPARE(b.filters(), MediaFilters{MediaFilterType::videos});
        b.fixture.container().read(browserProvider.notifier()).setGridView(false);
        processPendingEvents();
        QCOMPARE(shownPills(*b.bar), (QStringList{"Clear", "Today", "Week"}));
        // A filter set in grid mode stays in the set; Clear removes it.
        QCOMPARE(b.filters(), MediaFilters{MediaFilterType::videos});
        click(b.bar->findChild<QWidget*>("Clear"));
        QCOMPARE(b.filters(), MediaFilters());
    }

    // A second click on a pill removes its filter and leaves the others.
    void aPillTogglesItsFilter() {
        Bar b;
        click(b.bar->findChild<QWidget*>("Today"));
        click(b.bar->findChild<QWidget*>("Week"));
        QCOMPARE(b.filters(), (MediaFilters{MediaFilterType::today, MediaFilterType::week}));
        click(b.bar->findChild<QWidget*>("Today"));
        QCOMPARE(b.filters(), MediaFilters{MediaFilterType::week});
    }

    void clearIsSelectedOnlyWhenNothingFilters_data() {
        QTest::addColumn<QString>("set");
        QTest::addColumn<bool>("selected");
        // Clear shows as selected only when filters, chips and query are all empty; any one of
        // them clears that.
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("a filter") << "filter" << false;
        QTest::newRow("a chip") << "chip" << false;
        QTest::newRow("query text") << "query" << false;
    }
    void clearIsSelectedOnlyWhenNothingFilters() {
        QFETCH(QString, set);
        QFETCH(bool, selected);
        Bar b;
        auto& c = b.fixture.container();
        if (set == "filter") {
            c.read(mediaFiltersProvider.notifier()).setState(MediaFilters{MediaFilterType::images});
        } else if (set == "chip") {
            c.read(searchChipsProvider.notifier()).setState(QStringList{"cat"});
        } else if (set == "query") {
            c.read(searchQueryProvider.notifier()).setState(QStringLiteral("ca"));
        }
        processPendingEvents();
        QCOMPARE(b.clearSelected(), selected);
    }

    // Listeners record the order of notifications: one click on Clear empties filters, then chips,
    // then the query. The field's text follows the query back to empty.
    void clearEmptiesFiltersThenChipsThenQuery() {
        Bar b;
        auto& c = b.fixture.container();
        c.read(mediaFiltersProvider.notifier()).setState(MediaFilters{MediaFilterType::today});
        c.read(searchChipsProvider.notifier()).setState(QStringList{"cat"});
        c.read(searchQueryProvider.notifier()).setState(QStringLiteral("do"));
        processPendingEvents();
        QCOMPARE(b.field()->text(), "do");
        QStringList order;
        auto s1 =
            c.listen(mediaFiltersProvider, [&](const auto&, const auto&) { order << "filters"; });
        auto s2 =
            c.listen(searchChipsProvider, [&](const auto&, const auto&) { order << "chips"; });
        auto s3 =
            c.listen(searchQueryProvider, [&](const auto&, const auto&) { order << "query"; });
        click(b.bar->findChild<QWidget*>("Clear"));
        QCOMPARE(order, (QStringList{"filters", "chips", "query"}));
        QCOMPARE(b.field()->text(), QString());
        QVERIFY(b.clearSelected());
    }

    // While typing, the query keeps the untrimmed text. Enter trims it into a chip ("  red fox  "
    // becomes "red fox"), empties the field and the query, and leaves the field focused.
    void enterCommitsTheTrimmedTermAsAChip() {
        Bar b;
        QLineEdit* field = b.field();
        QApplication::setActiveWindow(b.bar.get());
        field->setFocus();
        QTest::keyClicks(field, "  red fox  ");
        QCOMPARE(b.query(), "  red fox  ");
        QTest::keyClick(field, Qt::Key_Return);
        processPendingEvents();
        QCOMPARE(b.chips(), QStringList{"red fox"});
        QCOMPARE(field->text(), QString());
        QCOMPARE(b.query(), QString());
        QVERIFY(field->hasFocus());
        // Enter on the empty field changes nothing.
        QTest::keyClick(field, Qt::Key_Return);
        processPendingEvents();
        QCOMPARE(b.chips(), QStringList{"red fox"});
        // A term that is already a chip adds nothing but still empties the field.
        QTest::keyClicks(field, "red fox");
        QTest::keyClick(field, Qt::Key_Return);
        processPendingEvents();
        QCOMPARE(b.chips(), QStringList{"red fox"});
        QCOMPARE(field->text(), QString());
        // Only spaces: kept in the field and the query, no chip.
        QTest::keyClicks(field, "   ");
        QTest::keyClick(field, Qt::Key_Return);
        processPendingEvents();
        QCOMPARE(b.chips(), QStringList{"red fox"});
        QCOMPARE(field->text(), "   ");
        QCOMPARE(b.query(), "   ");
    }

    // Ctrl+A selects the whole text even with the cursor placed mid-text at position 2.
    void controlASelectsTheFieldsText() {
        Bar b;
        QLineEdit* field = b.field();
        QApplication::setActiveWindow(b.bar.get());
        field->setFocus();
        QTest::keyClicks(field, "seed 42");
        field->setCursorPosition(2);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), "seed 42");
    }

    void theClearButtonAndTheChipCrosses() {
        Bar b;
        auto& c = b.fixture.container();
        auto* clear = b.bar->findChild<QWidget*>("clearSearch");
        // The clear button stays hidden while there are no chips and no query.
        QVERIFY(!clear->isVisibleTo(b.bar.get()));
        // The duplicate "cat" is kept as its own chip, so removing one must leave the other.
        c.read(searchChipsProvider.notifier()).setState(QStringList{"cat", "dog", "cat"});
        processPendingEvents();
        QVERIFY(clear->isVisibleTo(b.bar.get()));
        auto* chips = b.bar->findChild<QWidget*>("searchChips");
        QVERIFY(chips->isVisibleTo(b.bar.get()));
        // The cross of the first chip deletes the first "cat" only: find the
        // chip's right end along a row above its text.
        const QImage image = chips->grab().toImage();
        const QRgb fill = QuovexTheme::of(chips).surface.rgb();
        // Scans row 3 rightward from x = 14 while the pixels are the surface colour. The first
        // other pixel marks the chip's right edge, and the click lands 9 pixels left of it at y =
        // 13.
        int end = 14;
        while (end < image.width() && image.pixelColor(end, 3).rgb() == fill) {
            ++end;
        }
        click(chips, QPoint(end - 9, 13));
        QCOMPARE(b.chips(), (QStringList{"dog", "cat"}));
        // The clear button empties both chips and query and then hides itself.
        click(clear);
        QCOMPARE(b.chips(), QStringList());
        QCOMPARE(b.query(), QString());
        QVERIFY(!clear->isVisibleTo(b.bar.get()));
    }

    void aNarrowBarShowsTheFieldAlone() {
        Bar b;
        b.fixture.container().read(searchChipsProvider.notifier()).setState(QStringList{"cat"});
        // At 400 pixels inside the padding, no pill is shown but the chips stay. One pixel wider,
        // all five pills show.
        b.bar->resize(2 * SearchFilterBar::HORIZONTAL_PADDING + 400, 100);
        processPendingEvents();
        QCOMPARE(shownPills(*b.bar), QStringList());
        QVERIFY(b.bar->findChild<QWidget*>("searchChips")->isVisibleTo(b.bar.get()));
        b.bar->resize(2 * SearchFilterBar::HORIZONTAL_PADDING + 401, 100);
        processPendingEvents();
        QCOMPARE(shownPills(*b.bar).size(), 5);
    }

    // The main column of the least window without the detail panel.
    void everyPillIsWholeAtTheLargerTextSize_data() {
        QTest::addColumn<double>("scale");
        QTest::newRow("text size 1") << 1.0;
        QTest::newRow("text size 1.2") << 1.2;
    }
    void everyPillIsWholeAtTheLargerTextSize() {
        QFETCH(double, scale);
        // The scope guard resets the text scale even when a check fails and returns early.
        setTextScale(scale);
        const auto restore = qScopeGuard([] { setTextScale(1.0); });
        Bar b;
        b.bar->resize(600, 100);
        processPendingEvents();
        auto* area = b.bar->findChild<QScrollArea*>("filterPills");
        QVERIFY(area->isVisibleTo(b.bar.get()));
        for (const QString& name : shownPills(*b.bar)) {
            QWidget* pill = area->findChild<QWidget*>(name);
            // At 600 wide, each shown pill is at least its size hint wide and lies wholly inside
            // the scroll area's viewport.
            QVERIFY(pill->width() >= pill->sizeHint().width());
            const QRect inView(pill->mapTo(area->viewport(), QPoint(0, 0)), pill->size());
            QVERIFY2(area->viewport()->rect().contains(inView), qPrintable(name));
        }
    }

    void theCrumbsGoBackUpThePath() {
        // A project "P" and the path A/B/C give four crumbs and three separators between them.
        Bar b({isAuthenticatedProvider.overrideWithValue(true)});
        auto& c = b.fixture.container();
        c.read(selectedProjectNameProvider.notifier()).setState(QStringLiteral("P"));
        c.read(selectedSpacePathProvider.notifier()).setState(QStringList{"A", "B", "C"});
        BreadcrumbBar crumbs(c);
        crumbs.resize(900, 32);
        crumbs.show();
        processPendingEvents();
        const auto shown = [&crumbs] {
            QList<QWidget*> items;
            for (QWidget* w : crumbs.findChildren<QWidget*>("crumb")) {
                if (w->isVisibleTo(&crumbs)) {
                    items.append(w);
                }
            }
            // Sorted by x position, so index 0 is the project crumb and index 3 is "C", whatever
            // order findChildren gives.
            std::sort(items.begin(), items.end(), [&](QWidget* x, QWidget* y) {
                return x->mapTo(&crumbs, QPoint()).x() < y->mapTo(&crumbs, QPoint()).x();
            });
            return items;
        };
        QStringList labels;
        for (QWidget* crumb : shown()) {
            labels.append(crumb->accessibleName());
        }
        QCOMPARE(labels, (QStringList{"P", "A", "B", "C"}));
        int separators = 0;
        for (QWidget* w : crumbs.findChildren<QWidget*>("crumbSeparator")) {
            separators += w->isVisibleTo(&crumbs) ? 1 : 0;
        }
        QCOMPARE(separators, 3);

        int notified = 0;
        auto sub =
            c.listen(selectedSpacePathProvider, [&](const auto&, const auto&) { ++notified; });
        // Clicking the last crumb leaves the path as it is, yet the listener is notified once, so
        // the path is set again.
        click(shown()[3]);
        QCOMPARE(c.read(selectedSpacePathProvider), (QStringList{"A", "B", "C"}));
        QCOMPARE(notified, 1);
        click(shown()[2]);
        QCOMPARE(c.read(selectedSpacePathProvider), (QStringList{"A", "B"}));
        // The project crumb empties the path, leaving only itself shown.
        click(shown()[0]);
        QCOMPARE(c.read(selectedSpacePathProvider), QStringList());
        QCOMPARE(shown().size(), 1);
    }

    void theCountFollowsTheFilters() {
        BrowseFixture fixture;
        // The search handler returns two images, one created in 2020 and one created now, so the
        // today filter keeps exactly one.
        fixture.service.setHandler<quovex::ItemSearchRequest>(
            [](const quovex::ItemSearchRequest&, quovex::GetItemsResponse* out) {
                const QString today = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
                for (const auto& [name, created] :
                     {std::pair{"old", QStringLiteral("2020-01-01T00:00:00Z")},
                      std::pair{"new", today}}) {
                    quovex::ItemResponse* item = out->add_items();
                    item->mutable_qref()->set_uri(std::string("qref://demo/") + name + ".image");
                    item->set_name(name);
                    item->set_kind("image");
                    item->set_created_at(created.toStdString());
                }
                return grpc::Status::OK;
            });
        fixture.startAnonymous();
        BreadcrumbBar crumbs(fixture.container());
        crumbs.resize(900, 32);
        crumbs.show();
        auto* count = crumbs.findChild<QLabel*>("itemCount");
        // Before any project is chosen, the count reads "0 items"; the label's text is compared
        // literally.
        QCOMPARE(count->text(), "0 items");
        // As the header does: once the project list is there, choose and list.
        QVERIFY(quovex::test::waitUntil([&] {
            const auto names = fixture.container().read(projectNamesProvider);
            return names.hasValue() && names.valueOrNull()->contains("demo");
        }));
        // Choosing the project and loading the first page fills the count with both items.
        fixture.selectProject("demo");
        fixture.container().read(pagedItemsProvider.notifier()).loadFirstPage();
        QVERIFY(quovex::test::waitUntil([&] { return count->text() == "2 items"; }));
        fixture.container()
            .read(mediaFiltersProvider.notifier())
            .setState(MediaFilters{MediaFilterType::today});
        QVERIFY(quovex::test::waitUntil([&] { return count->text() == "1 items"; }));
    }

    void looksRightInBothThemes_data() { quovex::test::addThemeRows(); }
    void looksRightInBothThemes() {
        const bool dark = quovex::test::applyRowTheme();
        Bar b({isAuthenticatedProvider.overrideWithValue(true)});
        auto& c = b.fixture.container();
        c.read(searchChipsProvider.notifier()).setState(QStringList{"cinematic", "seed 42"});
        c.read(mediaFiltersProvider.notifier()).setState(MediaFilters{MediaFilterType::videos});
        c.read(selectedProjectNameProvider.notifier()).setState(QStringLiteral("demo"));
        c.read(selectedSpacePathProvider.notifier()).setState(QStringList{"shots", "seq010"});
        BreadcrumbBar crumbs(c);
        crumbs.resize(900, 32);
        crumbs.show();
        processPendingEvents();
        quovex::test::saveScreenshot(b.bar.get(), dark ? "search_bar_dark" : "search_bar_light");
        quovex::test::saveScreenshot(&crumbs, dark ? "breadcrumbs_dark" : "breadcrumbs_light");
        // The middle of the crumb bar, two pixels down, must be the theme's header background in
        // both themes.
        QCOMPARE(crumbs.grab().toImage().pixelColor(450, 2).rgb(),
                 QuovexTheme::of(&crumbs).headerBackground.rgb());
    }
};

QTEST_MAIN(SearchFilterBarTest)
#include "test_search_filter_bar.moc"
