// The list-mode pane over the fake asset service: its sections as the
// selection grows, failures in one section, copying and the resize handle.
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "app/providers/browser_provider.h"
#include "app/providers/list_view_details_providers.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/floating_message.h"
#include "app/views/list/list_detail_panel.h"
#include "platform/async/event_loop.h"
#include "platform/desktop/recording_desktop.h"
#include "tests/app/providers/list_view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
using quovex::test::ClipTenant;

namespace {

// Drives a ListDetailPanel inside a plain window over a fixture whose fake asset service answers
// the item listing, revisions, revision details and artifacts. Each test calls start(), which
// loads and settles the list before building the pane, because the pane only shows an item that
// the listing holds. A test then selects through the selection notifier or clicks rows. It reads
// the result back from the visible labels, informationTitle, informationRows and the two list
// views. Failures are scripted per request type on the fake and cleared before a retried or
// repeated fetch. init and cleanup give each test its own fixture and window.
const QString kShot = QString::fromStdString(ClipTenant::itemQref("shot"));

// The reference of revision number of the shot item, built by the tenant the same way the service
// builds it, so it can be compared with the Qref row of the revision details.
QString revisionOf(int number) {
    return QString::fromStdString(ClipTenant::revisionQref("shot", number));
}

// Collects the non-empty texts of labels visible relative to widget, so a label in a hidden
// section of a shown pane is left out. Labels in the icon font are skipped so icon glyphs never
// appear among the texts. The order is whatever findChildren returns.
QStringList shownTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&widget) && !label->text().isEmpty() &&
            label->font().family() != "Material Icons") {
            texts << label->text();
        }
    }
    return texts;
}

// The entry the tests select. Its qref is the item that shot() serves, so the pane accepts it. Its
// fields are exactly what the Item Info rows are compared with: two revisions and two tags.
ItemListEntry shotEntry() {
    return ItemListEntry({.qref = kShot,
                          .itemName = "shot",
                          .kind = "image",
                          .author = "Ada Lovelace",
                          .createdAt = DateTime::parse(u"2024-03-05T23:30:00Z"),
                          .revisionCount = 2,
                          .tags = {"latest", "wip"}});
}

// GetRevision answers the revision asked for, with two tags and metadata.
void serveRevisionDetails(quovex::test::FakeAssetService& fake) {
    fake.setHandler<quovex::QrefRequest>(
        [](const quovex::QrefRequest& request, quovex::RevisionResponse* out) {
            // The answer echoes the requested qref, which the tests compare with revisionOf(n) in
            // the Qref row.
            const std::string qref = request.qref().uri();
            out->mutable_qref()->set_uri(qref);
            out->mutable_item_qref()->set_uri(ClipTenant::itemQref("shot"));
            // The number is the text after the last '=' of the requested qref: a reference ending
            // in =1 answers as revision 1, which gives the "Revision: v1" row.
            out->set_number(std::stoi(qref.substr(qref.rfind('=') + 1)));
            out->add_tags("approved");
            out->add_tags("review");
            out->set_author("Ann");
            out->set_created_at("2024-06-04T08:00:00Z");
            // Metadata keeps this order, seed then cfg, and the tests expect the rows "seed: 9"
            // then "cfg: 7".
            for (const auto& [key, value] : {std::pair{"seed", "9"}, std::pair{"cfg", "7"}}) {
                auto* entry = out->add_metadata();
                entry->set_key(key);
                entry->set_value(value);
            }
            return grpc::Status::OK;
        });
}

}  // namespace

class ListDetailPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<quovex::test::ListViewFixture> f_;
    // Owns the pane as its child widget, so resetting it also deletes what panel_ points to.
    std::unique_ptr<QWidget> window_;
    // Non-owning; it is valid only while window_ is alive.
    ListDetailPanel* panel_ = nullptr;

    // Serves the items, waits for the items list provider to settle, installs the revision details
    // handler, and builds the pane in a 700x800 window. It then drains events so the first layout
    // and provider reads are done before any assertion.
    void start(std::vector<ClipTenant::ItemSpec> items) {
        f_->startList(std::move(items));
        // The pane shows only an item the list shows: the list first.
        f_->settled(itemsListProvider);
        serveRevisionDetails(f_->fake);
        window_ = std::make_unique<QWidget>();
        window_->resize(700, 800);
        panel_ = new ListDetailPanel(*f_->container, window_.get());
        // 506 is 6 + 500: the handle's 6 px plus the widest body the handle allows, which is the
        // same sum theHandleResizes checks.
        panel_->setGeometry(100, 0, 506, 800);
        window_->show();
        processPendingEvents();
    }
    // One item with two revisions. The tests later see 2 artifacts for v1 and 3 for v2, as set by
    // the second argument of ClipTenant::revision. The second artifact of revision 1 gets a
    // location with a space and a tab, so copying can check that the copied text is byte for byte
    // what was served.
    static std::vector<ClipTenant::ItemSpec> shot() {
        ClipTenant::RevisionSpec one = ClipTenant::revision(1, 2);
        one.artifacts[1].location = "renders/odd name\twith tab";
        return {{.name = "shot", .revisions = {one, ClipTenant::revision(2, 3)}}};
    }

    // Selecting through this notifier is the same path a click in the list takes, so the pane
    // reacts as it would to the user.
    ListViewSelectionNotifier& selection() {
        return f_->container->read(listViewSelectionNotifierProvider.notifier());
    }
    // The first QListView child is taken as the revisions list and the second as the artifacts
    // list. This rests on findChildren order, so another QListView created earlier in the pane
    // would shift both.
    QListView* revisionsView() { return panel_->findChildren<QListView*>().at(0); }
    QListView* artifactsView() { return panel_->findChildren<QListView*>().at(1); }
    // Waits until the view is shown and holds the row, because rows arrive asynchronously. It
    // clicks the row's centre, or the point at offset from its top-left corner. An offset of (0,
    // 0) counts as null and so falls back to the centre.
    void clickRow(QListView* view, int row, QPoint at = {}) {
        QVERIFY(
            QTest::qWaitFor([&] { return view->isVisible() && view->model()->rowCount() > row; }));
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          at.isNull() ? rect.center() : rect.topLeft() + at);
        // Lets the selection change reach the providers and the pane before the caller asserts.
        processPendingEvents();
    }

  private slots:
    // A new fixture per test, so scripted failures and selections never carry over.
    void init() { f_ = std::make_unique<quovex::test::ListViewFixture>(); }
    void cleanup() {
        // The window goes first: the pane reads from the fixture's container and must not outlive
        // it.
        window_.reset();
        f_.reset();
    }

    // Before any selection, the pane shows only the hint, and the information block has no title.
    void withoutAnItemOnlyTheHintAndTheHandle() {
        start(shot());
        QCOMPARE(shownTexts(*panel_), QStringList({"Select an item to view details"}));
        QCOMPARE(panel_->informationTitle(), QString());
    }

    // Dragging left widens the pane, within 280..500.
    void theHandleResizes_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("dx");
        QTest::addColumn<double>("to");
        // 450 dragged 100 px left would be 550, clamped to 500. 300 dragged 50 px right would be
        // 250, raised to 280. 400 dragged 30 px left is 430.
        QTest::newRow("wider, to the bound") << 450.0 << -100 << 500.0;
        QTest::newRow("narrower, to the bound") << 300.0 << 50 << 280.0;
        QTest::newRow("within") << 400.0 << -30 << 430.0;
    }
    void theHandleResizes() {
        QFETCH(double, from);
        QFETCH(int, dx);
        QFETCH(double, to);
        start(shot());
        // The width is set through the browser provider, not on the widget; the pane follows the
        // provider.
        f_->container->read(browserProvider.notifier()).setDetailPanelWidth(from);
        processPendingEvents();
        QWidget* handle = nullptr;
        // The handle is found by its split cursor. If several widgets had that cursor, the last
        // one found would be used.
        for (QWidget* w : panel_->findChildren<QWidget*>()) {
            if (w->cursor().shape() == Qt::SplitHCursor) {
                handle = w;
            }
        }
        QVERIFY(handle);
        // The handle is a 6 px strip at the pane's left edge, the full height of the pane.
        QCOMPARE(handle->geometry(), QRect(0, 0, 6, panel_->height()));
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 400));
        // Two moves: each reports its own distance.
        QTest::mouseMove(handle, QPoint(3 + dx / 2, 400));
        QTest::mouseMove(handle, QPoint(3 + dx, 400));
        // The width is checked in the provider before events are processed, so the drag writes it
        // there directly; only after processing does the widget width follow as 6 + the new width.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(3 + dx, 400));
        QCOMPARE(f_->container->read(browserProvider).detailPanelWidth(), to);
        processPendingEvents();
        QCOMPARE(panel_->width(), 6 + int(to));
    }

    // The pane follows the listing shown: an item the list does not show
    // (another place's, one filtered out) is not shown or acted on.
    void anItemTheListDoesNotShowIsNotShown() {
        start(shot());
        // A reference from another place that the listing does not hold. Selecting it leaves the
        // hint in place.
        ItemListEntry elsewhere = ItemListEntry(
            {.qref = "qref://demo/characters/hero.image", .itemName = "hero", .kind = "image"});
        selection().selectItem(elsewhere);
        processPendingEvents();
        QCOMPARE(shownTexts(*panel_), QStringList({"Select an item to view details"}));
        selection().selectItem(shotEntry());
        // Polled, because the pane only switches once the selection has passed through the
        // providers.
        QTRY_COMPARE(panel_->informationTitle(), QString("Item Info"));
    }

    void itemRevisionArtifactAnotherRevision() {
        start(shot());
        selection().selectItem(shotEntry());
        // Revisions come from a separate request, so the test waits for both rows before reading
        // the Item Info.
        QTRY_COMPARE(revisionsView()->model()->rowCount(), 2);
        QCOMPARE(panel_->informationTitle(), "Item Info");
        QCOMPARE(panel_->informationRows(),
                 QStringList({"Name: shot", "Kind: image", "Author: Ada Lovelace", "Revisions: 2",
                              "Created: 2024-03-05", "Modified: N/A", "Qref: " + kShot,
                              "Tags: latest, wip"}));
        QVERIFY(shownTexts(*panel_).contains("Select a revision"));
        // Row 0 is v2: revisions are listed newest first, so row 1 is v1.
        QCOMPARE(revisionsView()->model()->index(0, 0).data().toString(), "v2");

        clickRow(revisionsView(), 1);
        QCOMPARE(
            f_->container->read(listViewSelectionNotifierProvider).selectedRevision()->number(), 1);
        QCOMPARE(panel_->informationTitle(), "Revision Info");
        // The title changes as soon as the revision is chosen, while the details rows wait for the
        // QrefRequest answer; hence the poll on the first row.
        QTRY_COMPARE(panel_->informationRows().value(0), "Revision: v1");
        QCOMPARE(panel_->informationRows(),
                 QStringList({"Revision: v1", "Author: Ann", "Created: 2024-06-04",
                              "Tags: approved, review", "Qref: " + revisionOf(1), "Metadata",
                              "seed: 9", "cfg: 7"}));
        // Revision 1 was served with two artifacts.
        QTRY_COMPARE(artifactsView()->model()->rowCount(), 2);

        clickRow(artifactsView(), 0);
        QCOMPARE(panel_->informationTitle(), "Artifact Info");
        // Only the first four rows are compared, the ones that come from the artifact's location.
        QCOMPARE(panel_->informationRows().mid(0, 4),
                 QStringList({"Name: r1-0.png", "Location: renders/r1-0.png", "Extension: png",
                              "Filename: r1-0.png"}));

        // Choosing v2 clears the artifact selection, and the artifacts list reloads to v2's three.
        clickRow(revisionsView(), 0);
        QCOMPARE(panel_->informationTitle(), "Revision Info");
        QVERIFY(!f_->container->read(listViewSelectionNotifierProvider).selectedArtifact());
        QTRY_COMPARE(artifactsView()->model()->rowCount(), 3);
    }

    void anItemWithoutRevisions() {
        // An item served with no revisions at all shows "No revisions" in its section, while the
        // revision prompt and the Item Info stay.
        start({{.name = "shot"}});
        selection().selectItem(shotEntry());
        QTRY_VERIFY(shownTexts(*panel_).contains("No revisions"));
        const QStringList texts = shownTexts(*panel_);
        QVERIFY(texts.contains("Select a revision"));
        QCOMPARE(panel_->informationTitle(), "Item Info");
    }

    // Only the revisions section says it failed; choosing the item again asks anew.
    void aFailedRevisionsFetchShowsInItsSectionAndIsAskedAgain() {
        start(shot());
        // Every GetRevisions request answers UNAVAILABLE with the message "down", which the
        // expected text quotes.
        f_->fake.setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::UNAVAILABLE, "down");
        selection().selectItem(shotEntry());
        // In plain words: the service's state and its own message, no error class.
        const QString failure =
            "Could not load the revisions: The asset service could not be reached: down";
        QTRY_VERIFY(shownTexts(*panel_).contains(failure));
        const QStringList texts = shownTexts(*panel_);
        QVERIFY(!texts.contains("No revisions"));
        QCOMPARE(panel_->informationTitle(), "Item Info");
        QVERIFY(texts.contains("Select a revision"));
        // One request only: the failure is not retried on its own.
        QCOMPARE(f_->fake.calls("GetRevisions").size(), 1u);

        // The scripted failure is dropped and the item is served again. Selecting the same item
        // must then ask again (a second call) instead of keeping the failure.
        f_->fake.clearScripts();
        f_->tenant.serve(shot());
        selection().selectItem(shotEntry());
        QTRY_COMPARE(revisionsView()->model()->rowCount(), 2);
        QVERIFY(revisionsView()->isVisible());
        QCOMPARE(f_->fake.calls("GetRevisions").size(), 2u);
    }

    // The service loses revision 1 and revision 2 gains an artifact: a
    // refresh shows both in the pane without choosing anything again.
    void aRefreshShowsWhatTheServiceHoldsNow() {
        start(shot());
        selection().selectItem(shotEntry());
        // Chooses v2 (row 0), so a later refresh has a chosen revision to keep.
        clickRow(revisionsView(), 0);
        QTRY_COMPARE(artifactsView()->model()->rowCount(), 3);
        QCOMPARE(revisionsView()->model()->rowCount(), 2);

        // Now only revision 2 exists, with four artifacts. The refresh must drop v1 and grow v2's
        // artifacts while v2 stays chosen.
        f_->tenant.serve({{.name = "shot", .revisions = {ClipTenant::revision(2, 4)}}});
        f_->refresh();
        QTRY_COMPARE(revisionsView()->model()->rowCount(), 1);
        QCOMPARE(revisionsView()->model()->index(0, 0).data().toString(), "v2");
        QTRY_COMPARE(artifactsView()->model()->rowCount(), 4);
        QCOMPARE(panel_->informationTitle(), "Revision Info");
    }

    // Each section that could not be read says what and offers "Try again",
    // which asks the service once more; the answer takes the message's place.
    void tryAgainInASectionReadsItOnceMore_data() {
        QTest::addColumn<QString>("section");
        // Each row name is also the wording the pane uses, since the expected message is built as
        // "Could not load the " + section.
        QTest::newRow("revisions") << "revisions";
        QTest::newRow("revision details") << "revision details";
        QTest::newRow("artifacts") << "artifacts";
    }
    void tryAgainInASectionReadsItOnceMore() {
        QFETCH(QString, section);
        start(shot());
        // Maps each section to the request type that feeds it and makes that request fail.
        const auto fail = [this, &section] {
            if (section == "revisions") {
                f_->fake.setStatus<quovex::GetRevisionsRequest>(grpc::StatusCode::UNAVAILABLE,
                                                                "down");
            } else if (section == "revision details") {
                f_->fake.setStatus<quovex::QrefRequest>(grpc::StatusCode::UNAVAILABLE, "down");
            } else {
                f_->fake.setStatus<quovex::GetArtifactsRequest>(grpc::StatusCode::UNAVAILABLE,
                                                                "down");
            }
        };
        fail();
        selection().selectItem(shotEntry());
        // Revision details and artifacts are only fetched once a revision is chosen, so v1 (row 1)
        // is clicked. The revisions list itself still loads, because only the other request fails.
        if (section != "revisions") {
            clickRow(revisionsView(), 1);
        }
        const QString failure =
            "Could not load the " + section + ": The asset service could not be reached: down";
        QTRY_VERIFY(shownTexts(*panel_).contains(failure));
        QPushButton* retry = nullptr;
        // Exactly one visible "Try again" is allowed: a second one would trip the check inside the
        // loop.
        for (QPushButton* button : panel_->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == "Try again") {
                QVERIFY(!retry);
                retry = button;
            }
        }
        QVERIFY(retry);
        // Screenshots of the failed state in both themes. The dark theme is applied again
        // afterwards.
        for (const bool dark : {true, false}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            processPendingEvents();
            quovex::test::saveScreenshot(window_.get(), QString("list_pane_failed_%1_%2")
                                                            .arg(QString(section).replace(' ', '_'),
                                                                 dark ? "dark" : "light"));
        }
        QuovexTheme::apply(QuovexTheme::darkTheme());

        // The scripts are cleared, the items are served again and the details handler is put back
        // before the retry, so the retry can succeed.
        f_->fake.clearScripts();
        f_->tenant.serve(shot());
        serveRevisionDetails(f_->fake);
        QTest::mouseClick(retry, Qt::LeftButton);
        if (section == "revisions") {
            QTRY_COMPARE(revisionsView()->model()->rowCount(), 2);
            QVERIFY(revisionsView()->isVisible());
        } else if (section == "revision details") {
            QTRY_COMPARE(panel_->informationRows().value(0), "Revision: v1");
        } else {
            QTRY_COMPARE(artifactsView()->model()->rowCount(), 2);
            QVERIFY(artifactsView()->isVisible());
        }
        // The answer takes the message's place: the failure text goes and the button is hidden.
        QTRY_VERIFY(!shownTexts(*panel_).contains(failure));
        QVERIFY(!retry->isVisible());
    }

    void aFailedArtifactsFetchStaysInItsSection() {
        std::vector<ClipTenant::ItemSpec> items = shot();
        // Revision 1 is the first spec, so its artifacts request fails. Clicking row 1 chooses
        // exactly that revision.
        items[0].revisions[0].failArtifacts = true;
        start(items);
        selection().selectItem(shotEntry());
        clickRow(revisionsView(), 1);
        QTRY_VERIFY(
            shownTexts(*panel_).contains("Could not load the artifacts: The asset service could "
                                         "not be reached: artifact store down"));
        // The failure stays in the artifacts section: the title and the revisions list are
        // untouched.
        QCOMPARE(panel_->informationTitle(), "Revision Info");
        QCOMPARE(revisionsView()->model()->rowCount(), 2);
    }

    // What is copied is exactly what the service sent; the message says so.
    void copying_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("copied");
        // The item's qref and an artifact location holding a tab; both must reach the clipboard
        // unchanged.
        QTest::newRow("the item's qref") << "qref" << kShot;
        QTest::newRow("an artifact's location") << "location"
                                                << "renders/odd name\twith tab";
    }
    void copying() {
        QFETCH(QString, what);
        QFETCH(QString, copied);
        // The desktop records each text put on the clipboard in copiedTexts.
        quovex::platform::RecordingDesktop desktop;
        start(shot());
        selection().selectItem(shotEntry());
        QTRY_COMPARE(revisionsView()->model()->rowCount(), 2);
        if (what == "qref") {
            // The header's reference, under the item's name.
            QWidget* qref = nullptr;
            for (QWidget* w : panel_->findChildren<QWidget*>()) {
                // The header reference is found as a 20 px high widget with a pointing-hand
                // cursor; the last match wins.
                if (w->cursor().shape() == Qt::PointingHandCursor && w->height() == 20) {
                    qref = w;
                }
            }
            QVERIFY(qref);
            QTest::mouseClick(qref, Qt::LeftButton, {}, QPoint(10, 10));
        } else {
            clickRow(revisionsView(), 1);
            QTRY_COMPARE(artifactsView()->model()->rowCount(), 2);
            const QRect row = artifactsView()->visualRect(artifactsView()->model()->index(1, 0));
            // Clicks 20 px in from the right end of row 1, where the row's copy button sits.
            clickRow(artifactsView(), 1, QPoint(row.width() - 20, row.height() / 2));
            // The copy button copies; it does not select.
            QVERIFY(!f_->container->read(listViewSelectionNotifierProvider).selectedArtifact());
        }
        QCOMPARE(desktop.copiedTexts, QStringList({copied}));
        // The floating message replaces the tab with a space, while the clipboard keeps the tab.
        QCOMPARE(floatingMessageText(panel_), "Copied: " + QString(copied).replace('\t', ' '));
    }

    // Values are shown cut, entries stay whole; 10,000 of them lay out.
    void largeMetadata() {
        start(shot());
        // A revision count of -1 means unknown; it is shown as a dash.
        ItemListEntry::Fields fields{.qref = kShot, .itemName = "shot", .revisionCount = -1};
        quovex::ItemResponse record;
        record.add_metadata()->set_key("huge");
        // One value of 1 MiB before 10,000 small entries.
        record.mutable_metadata(0)->set_value(std::string(1 << 20, 'x'));
        for (int i = 0; i < 10000; ++i) {
            auto* entry = record.add_metadata();
            entry->set_key("k" + std::to_string(i));
            entry->set_value("v" + std::to_string(i));
        }
        fields.metadata = quovex::sdk::MetadataMap::fromWire(record.metadata());
        selection().selectItem(ItemListEntry(fields));
        processPendingEvents();
        const QStringList rows = panel_->informationRows();
        QCOMPARE(rows.at(3), "Revisions: —");
        // 7 item rows, the "Metadata" heading and 10,001 entries, giving 10,009 rows.
        QCOMPARE(rows.size(), 7 + 1 + 10001);
        // Row 8 is the first entry: "huge: " is 6 characters, plus the full 1 MiB value. The row
        // text stays whole even though the value is shown cut.
        QCOMPARE(rows.at(8).size(), 6 + (1 << 20));
        // Entries keep the order they came in, so the last one added is last.
        QCOMPARE(rows.last(), "k9999: v9999");
    }

    // One run per theme; applyRowTheme reports whether this run is dark.
    void screenshots_data() { quovex::test::addThemeRows(); }
    void screenshots() {
        const bool dark = quovex::test::applyRowTheme();
        start(shot());
        selection().selectItem(shotEntry());
        clickRow(revisionsView(), 1);
        QTRY_COMPARE(panel_->informationRows().value(0), "Revision: v1");
        clickRow(artifactsView(), 1);
        processPendingEvents();
        quovex::test::saveScreenshot(panel_, dark ? "list_pane_dark" : "list_pane_light");
        // Clearing the selection brings back the empty pane for the second screenshot.
        selection().clearAll();
        processPendingEvents();
        quovex::test::saveScreenshot(panel_,
                                     dark ? "list_pane_empty_dark" : "list_pane_empty_light");
    }
};

QTEST_MAIN(ListDetailPanelTest)
#include "test_list_detail_panel.moc"
