// The header's frame and its browse area: the project drop-down, the space
// cascade and the lock hint, over the session's providers and the fake service.
#include <QtTest>

#include <atomic>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

#include "app/providers/auth_providers.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/project_names_provider.h"
#include "app/providers/selection_providers.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/failure_view.h"
#include "app/views/header/header_bar.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/browse_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::test::BrowseFixture;
using quovex::test::shownDropdowns;
using quovex::test::shownText;

namespace {

// A header at an inner width, shown, once every picker has loaded.
struct Header {
    // The bar's width adds HeaderBar::HORIZONTAL_PADDING on each side, so innerWidth is the room
    // the content itself gets. The constructor returns only after settle(), so each test reads a
    // layout whose loads have finished.
    explicit Header(BrowseFixture& fixture, int innerWidth = 1200) : bar(fixture.container()) {
        bar.resize(innerWidth + 2 * HeaderBar::HORIZONTAL_PADDING, 84);
        bar.show();
        settle();
    }
    // Waits until no drop-down is loading and the pickers stopped changing.
    void settle() {
        // last keeps the previous poll's drop-down texts, and steady counts how many polls in a
        // row have matched it.
        QStringList last;
        int steady = 0;
        // Each poll first processes pending events, so loads that finished in the background reach
        // the widgets before they are read.
        quovex::test::waitUntil([&] {
            quovex::platform::processPendingEvents();
            // A visible "Loading..." label means a load is still pending, so the streak restarts
            // even when the drop-down texts look unchanged.
            for (QLabel* label : bar.findChildren<QLabel*>()) {
                if (label->isVisibleTo(&bar) && label->text() == "Loading...") {
                    steady = 0;
                    return false;
                }
            }
            const QStringList now = shown();
            // A changed snapshot becomes the new baseline and restarts the count. For example, the
            // first poll that sees {demo, A} differs from the empty start, so it only records it.
            if (now.contains("Loading...") || now != last) {
                last = now;
                steady = 0;
                return false;
            }
            // Three matching polls after the recording one count as settled. With {demo, A}
            // steady, polls two, three and four raise steady to 1, 2 and 3, and the fourth returns
            // true.
            return ++steady >= 3;
        });
    }
    // Texts of the visible drop-downs in the order shownDropdowns gives them. The tests expect the
    // project first and then one entry per space level.
    QStringList shown() {
        QStringList texts;
        for (QComboBox* combo : shownDropdowns(&bar)) {
            texts.append(shownText(combo));
        }
        return texts;
    }
    // Returns the collapsed-spaces widget only while it is visible to the bar, and nullptr
    // otherwise, so a test can compare its presence against an expectation.
    QWidget* chip() {
        auto* chip = bar.findChild<QWidget*>(QStringLiteral("collapsedSpaces"));
        return chip && chip->isVisibleTo(&bar) ? chip : nullptr;
    }
    HeaderBar bar;
};

// Looks up an entry by its item data, not by its displayed text. QComboBox::findData gives -1 when
// no entry holds the value.
int indexOf(QComboBox* combo, const QString& value) {
    return combo->findData(value);
}

}  // namespace

class HeaderBarTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs init before every test function, so each test starts in the dark theme, even
    // after a test has switched to the light one.
    void init() { QuovexTheme::apply(QuovexTheme::darkTheme()); }

    // A chosen name that is missing from the list falls back to the same placeholder as no choice.
    // An empty list shows "No projects", has no entries and disables the box.
    void theProjectDropdownFollowsTheProjectList_data() {
        QTest::addColumn<QStringList>("projects");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("names, none chosen") << QStringList{"demo", "other"} << ""
                                            << "Select project" << 2 << true;
        QTest::newRow("names, one chosen") << QStringList{"demo", "other"} << "other"
                                           << "other" << 2 << true;
        QTest::newRow("a chosen name not in the list") << QStringList{"demo", "other"} << "gone"
                                                       << "Select project" << 2 << true;
        QTest::newRow("no projects") << QStringList{} << ""
                                     << "No projects" << 0 << false;
    }
    // Header's settle only waits for stillness. This test also waits until the projects were
    // requested and the first drop-down shows the expected text, and then checks the entry count,
    // the enabled state and each entry's data.
    void theProjectDropdownFollowsTheProjectList() {
        QFETCH(QStringList, projects);
        QFETCH(QString, selected);
        QFETCH(QString, shown);
        QFETCH(int, entries);
        QFETCH(bool, enabled);
        BrowseFixture fixture;
        fixture.service.setResponse<quovex::GetProjectsRequest>(
            quovex::test::projectsNamed(projects));
        fixture.startAnonymous();
        // An empty "selected" means the row selects no project at all.
        if (!selected.isEmpty()) {
            fixture.selectProject(selected);
        }
        Header header(fixture);
        QVERIFY(quovex::test::waitUntil([&] {
            return !fixture.service.requests<quovex::GetProjectsRequest>().empty() &&
                   !shownDropdowns(&header.bar).empty() &&
                   shownText(shownDropdowns(&header.bar).front()) == shown;
        }));
        QComboBox* project = shownDropdowns(&header.bar).front();
        QCOMPARE(project->count(), entries);
        QCOMPARE(project->isEnabled(), enabled);
        // Entry i's data must be the i-th listed name, so the order is kept. For "no projects" the
        // loop does not run.
        for (int i = 0; i < entries; ++i) {
            QCOMPARE(project->itemData(i).toString(), projects[i]);
        }
    }

    // The least window squeezes the project's box below its name: the name
    // is elided before the arrow (whole in the tooltip), and no text is drawn
    // where the arrow is.
    void aLongProjectNameIsElidedBeforeTheArrow() {
        const QString name = QStringLiteral("aurora-studio-renders");
        BrowseFixture fixture;
        fixture.service.setResponse<quovex::GetProjectsRequest>(
            quovex::test::projectsNamed({name}));
        fixture.startAnonymous();
        fixture.selectProject(name);
        // An inner width of 300 is the narrow case. The box is then pinned to 100 pixels, narrower
        // than the 21-character name.
        Header header(fixture, 300);
        QVERIFY(quovex::test::waitUntil([&] {
            return !shownDropdowns(&header.bar).empty() &&
                   shownText(shownDropdowns(&header.bar).front()) == name;
        }));
        QComboBox* project = shownDropdowns(&header.bar).front();
        project->setFixedWidth(100);
        quovex::platform::processPendingEvents();
        const QImage image = project->grab().toImage();
        // Only pixels exactly in the theme's primary text colour count as text, so anti-aliased
        // edges are ignored.
        const QRgb text = QuovexTheme::of(project).textPrimary.rgb();
        // Reports whether any pixel in the columns [from, to), over the full height, has the text
        // colour.
        const auto textIn = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                for (int y = 0; y < image.height(); ++y) {
                    if (image.pixelColor(x, y).rgb() == text) {
                        return true;
                    }
                }
            }
            return false;
        };
        // The last 24 columns are taken as the arrow's area. At width 100, some text pixel must
        // lie in columns 0 to 75 and none in columns 76 to 99.
        QVERIFY(textIn(0, project->width() - 24));
        QVERIFY(!textIn(project->width() - 24, project->width()));
        // Elided, not cut: the whole name is under the pointer.
        QCOMPARE(project->toolTip(), name);
        quovex::test::saveScreenshot(project, "header_project_elided");
    }

    // An unreadable list is no empty one, also when the tenant itself could
    // not be discovered.
    void aFailedDiscoveryLeavesTheProjectsUnavailable() {
        BrowseFixture fixture;
        // Every control-plane request is answered with 500, so the tenant cannot be discovered.
        fixture.controlPlane.setDefaultAnswer({500, QByteArrayLiteral("{\"error\":\"down\"}")});
        // An anonymous tenant id is preset, so the browse area is not locked and does try to list
        // projects.
        fixture.setPreference(QStringLiteral("settings_anonymous_tenant_id"),
                              QStringLiteral("studio"));
        fixture.start({firebaseEnabledProvider.overrideWithValue(false)});
        Header header(fixture);
        // The test waits for at least one control-plane request, so the text is the result of a
        // failed discovery and not the starting state.
        QVERIFY(quovex::test::waitUntil([&] {
            return fixture.controlPlane.requestCount() > 0 &&
                   !shownDropdowns(&header.bar).empty() &&
                   shownText(shownDropdowns(&header.bar).front()) == "Projects unavailable";
        }));
        // An unavailable list must not offer a choice, so the box is disabled as it is with no
        // projects.
        QVERIFY(!shownDropdowns(&header.bar).front()->isEnabled());
    }

    // However much room the pane below asks for, the bar keeps its own
    // height and the whole logo.
    void contentBelowNeverSqueezesTheBar() {
        BrowseFixture fixture;
        fixture.startAnonymous();
        // A page inside the window, as the main page is: its size is the
        // window's, whatever its content would need.
        QWidget window;
        auto* page = new QWidget(&window);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The bar is placed in the page's layout as the main page does, so the layout's sizing
        // decides its height.
        auto* bar = new HeaderBar(fixture.container());
        layout->addWidget(bar);
        // A pane listing thousands of rows, each with its minimum height.
        auto* pane = new QWidget;
        // A minimum of 5000 pixels is far taller than the 700-pixel page. With stretch 1 the pane
        // competes for any extra height.
        pane->setMinimumHeight(5000);
        layout->addWidget(pane, 1);
        window.resize(1200, 700);
        // The page sits in no layout of the window, so its geometry is set by hand. Its height is
        // then fixed at 700, whatever the layout asks for.
        page->setGeometry(0, 0, 1200, 700);
        window.show();
        quovex::platform::processPendingEvents();
        QCOMPARE(page->height(), 700);
        // The bar keeps 84 pixels even though the pane's minimum cannot be met.
        QCOMPARE(bar->height(), 84);
    }

    void theFirstLoadShowsTheSpinnerAndOffersNoChoice() {
        BrowseFixture fixture;
        // The handler blocks on a copy of this shared future. The projects request therefore stays
        // unanswered until the test opens the gate.
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        fixture.service.setHandler<quovex::GetProjectsRequest>(
            [open](const quovex::GetProjectsRequest&, quovex::GetProjectsResponse* out) {
                open.wait();
                *out = quovex::test::projectsNamed({"demo"});
                return grpc::Status::OK;
            });
        fixture.startAnonymous();
        // A bare HeaderBar is used here instead of Header, because Header's settle waits for
        // "Loading..." to go away, which cannot happen while the gate is closed.
        HeaderBar bar(fixture.container());
        bar.resize(1224, 84);
        bar.show();
        // A single event pass is enough to show the first state without letting the load finish.
        QCoreApplication::processEvents();
        QVERIFY(shownDropdowns(&bar).empty());
        bool spinnerHint = false;
        for (QLabel* label : bar.findChildren<QLabel*>()) {
            spinnerHint |= label->isVisibleTo(&bar) && label->text() == "Loading...";
        }
        QVERIFY(spinnerHint);
        // Opening the gate lets the handler answer with "demo". With no project selected, the box
        // then shows the placeholder.
        gate.set_value();
        QVERIFY(quovex::test::waitUntil([&] {
            return !shownDropdowns(&bar).empty() &&
                   shownText(shownDropdowns(&bar).front()) == "Select project";
        }));
    }

    void choosingTheSelectedProjectAgainClearsThePathAndReloads() {
        BrowseFixture fixture;
        fixture.chain({"A", "B"});
        fixture.startAnonymous();
        fixture.selectProject("demo");
        fixture.selectPath({"A", "B"});
        // The selected space name is set straight through its provider, so the test can check that
        // choosing the project again clears it.
        fixture.container().read(selectedSpaceNameProvider.notifier()).setState("B");
        Header header(fixture);
        // The number of item searches before the choice. The reload is proved by a later count
        // above it.
        const auto searchesBefore = fixture.service.requests<quovex::ItemSearchRequest>().size();
        QComboBox* project = shownDropdowns(&header.bar).front();
        // Activating the entry that is already chosen still counts as a choice: the project stays,
        // while the path and the space name are reset.
        emit project->activated(indexOf(project, "demo"));
        QCOMPARE(fixture.container().read(selectedProjectNameProvider), QStringLiteral("demo"));
        QCOMPARE(fixture.path(), QStringList());
        QCOMPARE(fixture.container().read(selectedSpaceNameProvider), std::nullopt);
        QVERIFY(quovex::test::waitUntil([&] {
            return fixture.service.requests<quovex::ItemSearchRequest>().size() > searchesBefore;
        }));
    }

    // The picker counts below leave out the project drop-down. At 800 the row expects A and
    // Sub-folder, which is two; at 1000 it expects three. One more pixel, 1001, fits all four, so
    // the boundary lies between 1000 and 1001. An empty tooltip means no chip is expected.
    void theCascadeFitsTheHeaderWidth_data() {
        QTest::addColumn<int>("innerWidth");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("chipTooltip");
        const QStringList five{"A", "B", "C", "D", "E"};
        QTest::newRow("900, five levels")
            << 900 << five << QStringList{"demo", "A", "E", "Sub-folder"} << "A / B / C";
        QTest::newRow("1200, three levels")
            << 1200 << QStringList{"A", "B", "C"}
            << QStringList{"demo", "A", "B", "C", "Sub-folder"} << "";
        QTest::newRow("exactly 800: two pickers")
            << 800 << QStringList{"A", "B", "C"} << QStringList{"demo", "A", "Sub-folder"}
            << "A / B";
        QTest::newRow("exactly 1000: three pickers")
            << 1000 << QStringList{"A", "B", "C"} << QStringList{"demo", "A", "C", "Sub-folder"}
            << "A";
        QTest::newRow("1001: four pickers")
            << 1001 << QStringList{"A", "B", "C"}
            << QStringList{"demo", "A", "B", "C", "Sub-folder"} << "";
    }
    void theCascadeFitsTheHeaderWidth() {
        QFETCH(int, innerWidth);
        QFETCH(QStringList, path);
        QFETCH(QStringList, shown);
        QFETCH(QString, chipTooltip);
        BrowseFixture fixture;
        // The chain is deeper than any row's path, so every level the path names exists.
        fixture.chain({"A", "B", "C", "D", "E", "F"});
        fixture.startAnonymous();
        fixture.selectProject("demo");
        fixture.selectPath(path);
        Header header(fixture, innerWidth);
        QCOMPARE(header.shown(), shown);
        // The chip must be present exactly when the row gives a tooltip.
        QCOMPARE(header.chip() != nullptr, !chipTooltip.isEmpty());
        if (QWidget* chip = header.chip()) {
            QCOMPARE(chip->toolTip(), chipTooltip);
            // The chip is read as a QLabel whose text is the ellipsis.
            QCOMPARE(static_cast<QLabel*>(chip)->text(), "...");
        }
        // The same header made wider shows every level.
        header.bar.resize(1300, 84);
        header.settle();
        // Widening should show the project, each path level and Sub-folder, up to five drop-downs.
        // Three levels need 5 entries, and five levels need min(7, 5) = 5.
        QVERIFY(header.shown().size() >= std::min<qsizetype>(path.size() + 2, 5));
    }

    // Choosing N at depth d keeps the first d path segments and appends N. At depth 1, A is kept,
    // giving {A, N}.
    void choosingASpaceCutsThePathAtItsDepth_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("path");
        QTest::newRow("depth 0") << 0 << "N" << QStringList{"N"};
        QTest::newRow("depth 1") << 1 << "N" << QStringList{"A", "N"};
        QTest::newRow("depth 3") << 3 << "N" << QStringList{"A", "B", "C", "N"};
    }
    void choosingASpaceCutsThePathAtItsDepth() {
        QFETCH(int, depth);
        QFETCH(QString, name);
        QFETCH(QStringList, path);
        BrowseFixture fixture;
        fixture.chain({"A", "B", "C"});
        // N is offered at levels 0, 1 and 3. Those are the rows' depths, and each row's parent
        // path must list it.
        fixture.spaces("/demo", {"A", "N"});
        fixture.spaces("/demo/A", {"B", "N"});
        fixture.spaces("/demo/A/B/C", {"N"});
        fixture.startAnonymous();
        fixture.selectProject("demo");
        fixture.selectPath({"A", "B", "C"});
        Header header(fixture);
        const std::vector<QComboBox*> dropdowns = shownDropdowns(&header.bar);
        // Five drop-downs: the project, one each for A, B and C, and the level below C.
        QCOMPARE(dropdowns.size(), size_t(5));
        // The +1 skips the project drop-down, so depth 0 is the first space picker.
        QComboBox* picker = dropdowns[static_cast<size_t>(depth) + 1];
        emit picker->activated(indexOf(picker, name));
        QCOMPARE(fixture.path(), path);
        // The pickers below the changed level start afresh for the new parent.
        header.settle();
        QVERIFY(header.shown().contains(name));
    }

    void aSegmentMissingFromItsLevelShowsTheHint() {
        BrowseFixture fixture;
        fixture.chain({"A", "B"});
        fixture.startAnonymous();
        fixture.selectProject("demo");
        // Z is not the child the chain gives under A. The picker after A therefore shows the
        // Sub-folder placeholder, and no deeper level appears.
        fixture.selectPath({"A", "Z"});
        Header header(fixture);
        QCOMPARE(header.shown(), (QStringList{"demo", "A", "Sub-folder"}));
    }

    // A level whose spaces cannot be read is no level without spaces: it
    // says so in the picker's place, and "Try again" asks that level again.
    void aLevelWhoseListingFailsSaysSoAndTriesAgain_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QStringList>("failing");
        QTest::newRow("the project's spaces") << 0 << QStringList{"demo", "Sub-folder"};
        QTest::newRow("the space's own lookup") << 1 << QStringList{"demo", "A"};
    }
    void aLevelWhoseListingFailsSaysSoAndTriesAgain() {
        QFETCH(int, depth);
        QFETCH(QStringList, failing);
        BrowseFixture fixture;
        fixture.chain({"A", "B"});
        // The flag is shared by both handlers, so the test can turn the failure off before
        // pressing "Try again". It is atomic because the test writes it and the handlers read it.
        auto down = std::make_shared<std::atomic<bool>>(true);
        const grpc::Status refused(grpc::StatusCode::UNAVAILABLE, "spaces down");
        // While down at depth 0, listing under /demo is refused. Otherwise it answers one child:
        // /demo/A for /demo, and /demo/A/B for any other parent. The name is the part after the
        // last slash, so "/demo/A/B" gives "B".
        fixture.service.setHandler<quovex::GetChildSpacesRequest>(
            [down, depth, refused](const quovex::GetChildSpacesRequest& request,
                                   quovex::GetChildSpacesResponse* out) {
                if (*down && depth == 0 && request.parent_path() == "/demo") {
                    return refused;
                }
                const std::string child =
                    request.parent_path() == "/demo" ? "/demo/A" : "/demo/A/B";
                out->add_spaces()->set_path(child);
                out->mutable_spaces(0)->set_name(child.substr(child.rfind('/') + 1));
                return grpc::Status::OK;
            });
        // While down at depth 1, every space lookup is refused. Otherwise it echoes the requested
        // path back.
        fixture.service.setHandler<quovex::GetSpaceRequest>(
            [down, depth, refused](const quovex::GetSpaceRequest& request,
                                   quovex::SpaceResponse* out) {
                if (*down && depth == 1) {
                    return refused;
                }
                out->set_path(request.path_or_qref());
                return grpc::Status::OK;
            });
        fixture.startAnonymous();
        fixture.selectProject("demo");
        fixture.selectPath({"A"});
        Header header(fixture);
        // Returns the visible failure view named spacesFailure, or nullptr when none is shown.
        const auto shownFailure = [&]() -> FailureView* {
            for (FailureView* view : header.bar.findChildren<FailureView*>("spacesFailure")) {
                if (view->isVisibleTo(&header.bar)) {
                    return view;
                }
            }
            return nullptr;
        };
        QVERIFY(quovex::test::waitUntil([&] { return shownFailure() != nullptr; }));
        header.settle();
        FailureView* failure = shownFailure();
        QCOMPARE(failure->title(), "Could not load the spaces");
        QVERIFY(failure->toolTip().contains("spaces down"));
        QCOMPARE(header.shown(), failing);
        QVERIFY(failure->retryButton()->isVisible());
        // A screenshot is saved in each theme, named by depth and theme.
        for (const bool dark : {true, false}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            quovex::platform::processPendingEvents();
            quovex::test::saveScreenshot(
                &header.bar,
                QString("header_spaces_failed_%1_%2").arg(depth).arg(dark ? "dark" : "light"));
        }
        // The dark theme is restored so the rest of the test runs as init set it up.
        QuovexTheme::apply(QuovexTheme::darkTheme());

        *down = false;
        QTest::mouseClick(failure->retryButton(), Qt::LeftButton);
        QVERIFY(quovex::test::waitUntil([&] { return shownFailure() == nullptr; }));
        header.settle();
        // After the retry, the level after A shows the Sub-folder placeholder as in the healthy
        // case.
        QCOMPARE(header.shown(), (QStringList{"demo", "A", "Sub-folder"}));
    }

    void aChoiceLeavesTheKeyboardFocusWhereItWas() {
        BrowseFixture fixture;
        fixture.chain({"A"});
        fixture.startAnonymous();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new HeaderBar(fixture.container());
        auto* field = new QLineEdit;
        layout->addWidget(bar);
        layout->addWidget(field);
        window.resize(1224, 200);
        window.show();
        // The window is made active so the line edit's setFocus actually takes keyboard focus.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QVERIFY(quovex::test::waitUntil([&] {
            return !shownDropdowns(bar).empty() &&
                   shownText(shownDropdowns(bar).front()) == "Select project";
        }));
        QComboBox* project = shownDropdowns(bar).front();
        // The project box refuses focus, which is part of how a choice leaves focus on the field.
        QCOMPARE(project->focusPolicy(), Qt::NoFocus);
        project->showPopup();
        auto* list = project->findChild<QListView*>();
        QVERIFY(list);
        const QRect entry = list->visualRect(list->model()->index(0, 0));
        // The click goes to the centre of the first entry in the popup's list view, as a user's
        // mouse click would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        QCOMPARE(fixture.container().read(selectedProjectNameProvider), QStringLiteral("demo"));
        // Focus may return after the popup closes, so the test waits for it rather than checking
        // at once.
        QVERIFY(quovex::test::waitUntil([&] { return QApplication::focusWidget() == field; }));
    }

    void withNothingToBrowseTheAreaShowsTheLockHint() {
        BrowseFixture fixture;
        // The test starts with Firebase disabled and without the anonymous start, so there is
        // nothing to browse.
        fixture.start({firebaseEnabledProvider.overrideWithValue(false)});
        Header header(fixture);
        QVERIFY(shownDropdowns(&header.bar).empty());
        QLabel* hint = nullptr;
        // The loop keeps the visible label with the lock text. Its absence fails the next check.
        for (QLabel* label : header.bar.findChildren<QLabel*>()) {
            if (label->text() == "Sign in or set Tenant ID to browse" &&
                label->isVisibleTo(&header.bar)) {
                hint = label;
            }
        }
        QVERIFY(hint);
        // Setting a tenant opens the browse area.
        fixture.container().read(settingsProvider.notifier()).setAnonymousTenantId("studio");
        QVERIFY(quovex::test::waitUntil([&] { return !shownDropdowns(&header.bar).empty(); }));
    }

    void looksRightInBothThemes_data() { quovex::test::addThemeRows(); }
    void looksRightInBothThemes() {
        // applyRowTheme sets the row's theme and returns whether it is the dark one.
        const bool dark = quovex::test::applyRowTheme();
        BrowseFixture fixture;
        fixture.chain({"shots", "seq010", "sh0040", "comp", "v003"});
        fixture.startAnonymous();
        fixture.selectProject("demo");
        fixture.selectPath({"shots", "seq010", "sh0040", "comp"});
        // The inner width of 900 with a four-level path exercises the collapsed cascade in the
        // screenshots.
        Header header(fixture, 900);
        const QImage image = header.bar.grab().toImage();
        // The logo's fallback: the accent gradient from left to right.
        const QPoint logo = header.bar.findChild<QWidget*>("Logo")->mapTo(&header.bar, QPoint());
        // The logo is sampled at its first column and at 79 pixels in, 10 pixels down. Each red
        // channel must be within 2 of its accent colour.
        const QColor start = image.pixelColor(logo + QPoint(0, 10));
        const QColor end = image.pixelColor(logo + QPoint(79, 10));
        QVERIFY(qAbs(start.red() - brand::accent.red()) <= 2);
        QVERIFY(qAbs(end.red() - brand::secondaryAccent.red()) <= 2);
        // A pixel three in from the top-right corner must be the header background exactly.
        QCOMPARE(image.pixelColor(header.bar.width() - 3, 3).rgb(),
                 QuovexTheme::of(&header.bar).headerBackground.rgb());
        quovex::test::saveScreenshot(&header.bar, dark ? "header_dark" : "header_light");
        // A second, locked fixture renders the lock hint at an inner width of 700 for the themed
        // screenshots.
        BrowseFixture locked;
        locked.start({firebaseEnabledProvider.overrideWithValue(false)});
        Header lockedHeader(locked, 700);
        quovex::test::saveScreenshot(&lockedHeader.bar,
                                     dark ? "header_locked_dark" : "header_locked_light");
    }
};

// QTEST_MAIN builds the application and runs every private slot of HeaderBarTest, with init called
// before each one.
QTEST_MAIN(HeaderBarTest)
#include "test_header_bar.moc"
