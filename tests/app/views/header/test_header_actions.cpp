// The header's actions over the fake asset service: delete and restore in both
// modes with their dialogs, messages, calls, selection and refresh; the
// refresh button, the toggle, the slider and the widths that hide them.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "app/providers/projects_provider.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/window_overlay.h"
#include "app/views/header/header_actions.h"
#include "tests/app/views/header/header_actions_fixture.h"
#include "tests/support/clip_tenant.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::test::BrowseFixture;
using quovex::test::ClipTenant;
using quovex::test::HeaderWindow;
using quovex::test::revisionTile;
using quovex::test::testTilesProvider;

// One recorded mutating call.
struct Call {
    QString method;
    QString qref;
    bool flag;  // force for deletes, deprecated for SetDeprecated
    // The defaulted equality lets QCOMPARE compare whole QList<Call> values, element by element in
    // order.
    bool operator==(const Call&) const = default;
};
// Registers Call with Qt's meta-type system, which addColumn<QList<Call>> needs for the data rows.
Q_DECLARE_METATYPE(Call)

namespace {

// How the fake service answers the mutating requests. noClient is handled in Session's
// constructor, where the client itself is removed, so no request reaches the service at all.
enum class Answer { ok, forceFailsThenOk, bothFail, noClient };

// The result is grouped by request type: all SetDeprecated first, then DeleteItem, then
// DeleteRevision, each group in the order recorded. Expected lists in the data rows follow that
// grouping, not the overall order of the calls.
QList<Call> callsOf(const quovex::test::FakeAssetService& service) {
    QList<Call> calls;
    for (const auto& r : service.requests<quovex::SetDeprecatedRequest>()) {
        calls.append({"SetDeprecated", QString::fromStdString(r.qref().uri()), r.deprecated()});
    }
    for (const auto& r : service.requests<quovex::DeleteItemRequest>()) {
        calls.append({"DeleteItem", QString::fromStdString(r.qref().uri()), r.force()});
    }
    for (const auto& r : service.requests<quovex::DeleteRevisionRequest>()) {
        calls.append({"DeleteRevision", QString::fromStdString(r.qref().uri()), r.force()});
    }
    return calls;
}

ItemListEntry listItem(const QString& name, bool deprecated = false) {
    return ItemListEntry(
        {.qref = "qref://demo/s/" + name + ".image", .itemName = name, .deprecated = deprecated});
}

// The items the list shows, set by the test.
const auto listedItemsProvider = quovex::platform::state::StateProvider<QList<ItemListEntry>>(
    [](quovex::platform::state::Ref&) { return QList<ItemListEntry>(); }, "listedItemsProvider");

// The two revision qrefs the grid tests select. A third tile, c1, uses a separate revision qref
// and appears only in some tests.
const QString REV_A = QStringLiteral("qref://demo/s/a.image@1");
const QString REV_B = QStringLiteral("qref://demo/s/b.image@2");

// Starts a BrowseFixture with the test tile overrides, feeds the item listing from
// listedItemsProvider, sets the include-deprecated setting and scripts the service's answers.
class Session {
  public:
    explicit Session(Answer answer = Answer::ok, bool includeDeprecated = true) {
        auto overrides = quovex::test::testTileOverrides();
        // The listing returns whatever listedItemsProvider holds. Because it watches that
        // provider, each new list set by a test replaces what the list mode shows.
        overrides.push_back(itemsListProvider.overrideWith(
            [](quovex::platform::state::Ref& ref) -> QCoro::Task<QList<ItemListEntry>> {
                co_return ref.watch(listedItemsProvider);
            }));
        // For noClient the client provider yields an empty shared_ptr, and the fixture is started
        // directly, with a tenant preference set and firebase disabled. The settings are flushed
        // afterwards. The data rows expect "Client unavailable" in the message for this case.
        if (answer == Answer::noClient) {
            overrides.push_back(quovexClientProvider.overrideWithValue(
                std::shared_ptr<quovex::sdk::QuovexClient>()));
            fixture.setPreference(QStringLiteral("settings_anonymous_tenant_id"),
                                  QStringLiteral("studio"));
            overrides.push_back(firebaseEnabledProvider.overrideWithValue(false));
            fixture.start(std::move(overrides));
            quovex::test::awaitTask(fixture.container().read(settingsProvider.notifier()).flush());
        } else {
            fixture.startAnonymous(std::move(overrides));
        }
        // Set after start. When false, the restore button is hidden (the include-deprecated row in
        // theButtonsFollowTheSelection).
        fixture.container()
            .read(settingsProvider.notifier())
            .setIncludeDeprecated(includeDeprecated);
        script(answer);
    }

    void script(Answer answer) {
        // A forced delete is refused with INTERNAL, and a plain one succeeds. A hard delete is
        // therefore recorded as a forced call followed by an unforced one.
        const auto forceFails = [](const auto& request, auto*) {
            return request.force() ? grpc::Status(grpc::StatusCode::INTERNAL, "forced refused")
                                   : grpc::Status::OK;
        };
        switch (answer) {
            case Answer::forceFailsThenOk:
                fixture.service.setHandler<quovex::DeleteItemRequest>(forceFails);
                fixture.service.setHandler<quovex::DeleteRevisionRequest>(forceFails);
                break;
            // Every delete and SetDeprecated request fails with INTERNAL "boom".
            // removingAndRestoring checks that this text reaches the message.
            case Answer::bothFail:
                fixture.service.setStatus<quovex::DeleteItemRequest>(grpc::StatusCode::INTERNAL,
                                                                     "boom");
                fixture.service.setStatus<quovex::DeleteRevisionRequest>(grpc::StatusCode::INTERNAL,
                                                                         "boom");
                fixture.service.setStatus<quovex::SetDeprecatedRequest>(grpc::StatusCode::INTERNAL,
                                                                        "boom");
                break;
            // ok and noClient leave the service's default answers in place.
            default:
                break;
        }
    }

    void tiles(QList<MediaItem> list) {
        fixture.container().read(testTilesProvider.notifier()).setState(std::move(list));
    }
    // ids are tile ids. current is the tile passed to selectAllItems alongside them, and callers
    // pass a tile that may or may not be among the ids.
    void selectTiles(const QSet<QString>& ids, const MediaItem& current) {
        fixture.container().read(browserProvider.notifier()).selectAllItems(ids, current);
    }
    // List mode with `item` listed and selected.
    void selectListed(const ItemListEntry& item) {
        // List mode is switched on before the entry is listed and selected.
        gridMode(false);
        auto& c = fixture.container();
        c.read(listedItemsProvider.notifier()).setState(QList<ItemListEntry>{item});
        c.read(listViewSelectionNotifierProvider.notifier()).selectItem(item);
        // Lets the header see the new list and selection before the test inspects it.
        quovex::platform::processPendingEvents();
    }
    void gridMode(bool grid) {
        fixture.container().read(browserProvider.notifier()).setGridView(grid);
    }
    QSet<QString> selection() {
        return fixture.container().read(browserProvider).selectedItemIds();
    }

    BrowseFixture fixture;
};

// Waits for the message the sequence ends with.
bool ended(HeaderWindow& header) {
    // Each sequence, successful or failed, ends by showing a message, so its presence marks the
    // end of the sequence.
    return quovex::test::waitUntil([&] { return header.message().has_value(); });
}

}  // namespace

class HeaderActionsTest : public QObject {
    Q_OBJECT
  private slots:
    // Each test starts in the dark theme. looksRightInBothThemes applies its own theme per row.
    void init() { QuovexTheme::apply(QuovexTheme::darkTheme()); }
    // Fails a test that leaves a dialog overlay open, waiting for them all to close first.
    void cleanup() { QTRY_COMPARE(WindowOverlay::liveCount(), 0); }

    // Each row gives the view mode, the action, the service's answer, the expected calls in
    // callsOf's grouping, the message prefix, and whether the sequence cleared the selection and
    // raised the refresh trigger once.
    void removingAndRestoring_data() {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QString>("action");  // "deprecate", "hard", "restore"
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<Call>>("calls");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cleared");

        const QString item = QStringLiteral("qref://demo/s/shot.image");
        QTest::newRow("list, deprecate")
            << false << "deprecate" << int(Answer::ok) << QList<Call>{{"SetDeprecated", item, true}}
            << "Deprecated \"shot\"" << true;
        QTest::newRow("list, hard delete")
            << false << "hard" << int(Answer::ok) << QList<Call>{{"DeleteItem", item, true}}
            << "Deleted \"shot\"" << true;
        // The forced delete is refused, the plain retry succeeds, and the outcome counts as a
        // success with the selection cleared.
        QTest::newRow("list, hard delete, force refused then plain")
            << false << "hard" << int(Answer::forceFailsThenOk)
            << QList<Call>{{"DeleteItem", item, true}, {"DeleteItem", item, false}}
            << "Deleted \"shot\"" << true;
        // Both attempts are recorded. The message is a failure, and with cleared false the trigger
        // stays put and the selection remains.
        QTest::newRow("list, hard delete, both fail")
            << false << "hard" << int(Answer::bothFail)
            << QList<Call>{{"DeleteItem", item, true}, {"DeleteItem", item, false}}
            << "Failed to delete item: " << false;
        QTest::newRow("list, no client")
            << false << "deprecate" << int(Answer::noClient) << QList<Call>{}
            << "Failed to delete item: Exception: Client unavailable" << false;
        QTest::newRow("list, restore")
            << false << "restore" << int(Answer::ok) << QList<Call>{{"SetDeprecated", item, false}}
            << "Restored \"shot\"" << true;
        QTest::newRow("list, restore fails")
            << false << "restore" << int(Answer::bothFail)
            << QList<Call>{{"SetDeprecated", item, false}} << "Failed to restore item: " << false;
        // Only a1 and b1 are selected (c1 is not), so exactly two SetDeprecated calls are
        // expected.
        QTest::newRow("grid, deprecate two")
            << true << "deprecate" << int(Answer::ok)
            << QList<Call>{{"SetDeprecated", REV_A, true}, {"SetDeprecated", REV_B, true}}
            << "Deprecated 2 revisions" << true;
        // For each revision, the forced call comes before its plain retry, and all of REV_A's
        // attempts come before REV_B's.
        QTest::newRow("grid, hard delete, force refused then plain")
            << true << "hard" << int(Answer::forceFailsThenOk)
            << QList<Call>{{"DeleteRevision", REV_A, true},
                           {"DeleteRevision", REV_A, false},
                           {"DeleteRevision", REV_B, true},
                           {"DeleteRevision", REV_B, false}}
            << "Deleted 2 revisions" << true;
        // After both of REV_A's attempts fail, REV_B is never tried.
        QTest::newRow("grid, hard delete, both fail: the loop stops at the first")
            << true << "hard" << int(Answer::bothFail)
            << QList<Call>{{"DeleteRevision", REV_A, true}, {"DeleteRevision", REV_A, false}}
            << "Failed to delete: " << false;
        QTest::newRow("grid, no client")
            << true << "hard" << int(Answer::noClient) << QList<Call>{}
            << "Failed to delete: Exception: Client unavailable" << false;
        QTest::newRow("grid, restore")
            << true << "restore" << int(Answer::ok)
            << QList<Call>{{"SetDeprecated", REV_A, false}, {"SetDeprecated", REV_B, false}}
            << "Restored 2 revisions" << true;
    }
    void removingAndRestoring() {
        QFETCH(bool, grid);
        QFETCH(QString, action);
        QFETCH(int, answer);
        QFETCH(QList<Call>, calls);
        QFETCH(QString, message);
        QFETCH(bool, cleared);
        Session session{Answer(answer)};
        // The restore flag doubles as the deprecated flag for the tiles and the listed entry, so
        // restore always acts on deprecated targets and the other actions on live ones.
        const bool restore = action == "restore";
        if (grid) {
            const MediaItem a = revisionTile("a1", REV_A, restore);
            const MediaItem b = revisionTile("b1", REV_B, restore);
            session.tiles({a, b, revisionTile("c1", "qref://demo/s/c.image@1", restore)});
            session.selectTiles({"a1", "b1"}, a);
        } else {
            session.selectListed(listItem("shot", restore));
        }
        HeaderWindow header(session.fixture);
        // Restore uses its own button, dialog and confirm button. deprecate and hard share the
        // delete ones.
        const QString buttonName = restore ? "restoreSelectionButton" : "deleteSelectionButton";
        QVERIFY(header.shown(buttonName));
        QVERIFY(header.button(buttonName)->isEnabled());
        const int before = header.trigger();
        header.click(buttonName);
        DialogFrame* dialog = header.dialog(restore ? "restoreDialog" : "removeDialog");
        QVERIFY(dialog);
        // Ticking hardDelete turns the confirmation into a real delete, and the confirm button's
        // text changes to "Delete".
        if (action == "hard") {
            dialog->findChild<QCheckBox*>("hardDelete")->click();
            QCOMPARE(dialog->findChild<QPushButton*>("confirmRemoval")->text(), QString("Delete"));
        }
        dialog->findChild<QPushButton*>(restore ? "confirmRestore" : "confirmRemoval")->click();
        QVERIFY(ended(header));
        // The prefix alone is compared, because failure messages go on with the service's error
        // text. The full message is printed on mismatch.
        QVERIFY2(header.message()->startsWith(message), qPrintable(*header.message()));
        if (answer == int(Answer::bothFail)) {
            QVERIFY(header.message()->contains("boom"));
        }
        QCOMPARE(callsOf(session.fixture.service), calls);
        // The trigger rises by one exactly when the row says the selection was cleared.
        QCOMPARE(header.trigger(), before + (cleared ? 1 : 0));
        // Grid mode clears the browser's tile selection. List mode clears the list view's selected
        // item.
        if (grid) {
            QCOMPARE(session.selection().isEmpty(), cleared);
        } else {
            const auto selected =
                session.fixture.container().read(listViewSelectionNotifierProvider).selectedItem();
            QCOMPARE(!selected.has_value(), cleared);
        }
    }

    // The four ways a dialog can be closed without confirming.
    void dismissingTheDialogChangesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("a press outside") << "outside";
        QTest::newRow("the close button") << "close";
    }
    // a1 is deprecated, so both buttons are available, and each dialog is opened and dismissed in
    // turn.
    void dismissingTheDialogChangesNothing() {
        QFETCH(QString, how);
        Session session;
        const MediaItem a = revisionTile("a1", REV_A, true);
        session.tiles({a});
        session.selectTiles({"a1"}, a);
        HeaderWindow header(session.fixture);
        // Each round waits for all overlays to close before opening the next dialog.
        for (const QString button : {"deleteSelectionButton", "restoreSelectionButton"}) {
            header.click(button);
            DialogFrame* dialog =
                header.dialog(button.startsWith("delete") ? "removeDialog" : "restoreDialog");
            QVERIFY(dialog);
            // Opened with the focus on "Cancel".
            auto* cancel = qobject_cast<QPushButton*>(QApplication::focusWidget());
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QString("Cancel"));
            if (how == "cancel") {
                cancel->click();
            } else if (how == "escape") {
                QTest::keyClick(cancel, Qt::Key_Escape);
            } else if (how == "outside") {
                // The row's press outside: a left click at (5, 600) on the topmost overlay over
                // the bar.
                QTest::mouseClick(WindowOverlay::topOver(header.bar), Qt::LeftButton, {},
                                  QPoint(5, 600));
            } else {
                dialog->findChild<QAbstractButton*>("dialogCloseButton")->click();
            }
            QTRY_COMPARE(WindowOverlay::liveCount(), 0);
        }
        // After both dismissals, nothing was called, no message shows, a1 is still selected and
        // the trigger never moved.
        quovex::platform::processPendingEvents();
        QVERIFY(callsOf(session.fixture.service).isEmpty());
        QVERIFY(!header.message());
        QCOMPARE(session.selection(), QSet<QString>{"a1"});
        QCOMPARE(header.trigger(), 0);
    }

    // A second press while the first sequence runs opens nothing more.
    void aPressDuringTheSequenceIsIgnored() {
        Session session;
        // A 300ms delay keeps the deprecate sequence running while the test presses the button
        // again.
        session.fixture.service.setDelay<quovex::SetDeprecatedRequest>(
            std::chrono::milliseconds(300));
        const MediaItem a = revisionTile("a1", REV_A);
        session.tiles({a});
        session.selectTiles({"a1"}, a);
        HeaderWindow header(session.fixture);
        header.click("deleteSelectionButton");
        // The second press while the dialog is open adds no overlay, so only one dialog is live.
        header.click("deleteSelectionButton");
        QCOMPARE(WindowOverlay::liveCount(), 1);
        header.dialog("removeDialog")->findChild<QPushButton*>("confirmRemoval")->click();
        QTRY_COMPARE(WindowOverlay::liveCount(), 0);
        // The press after confirming, during the delayed call, opens no dialog either.
        header.click("deleteSelectionButton");
        QCOMPARE(WindowOverlay::liveCount(), 0);
        QVERIFY(ended(header));
        QCOMPARE(callsOf(session.fixture.service), (QList<Call>{{"SetDeprecated", REV_A, true}}));
    }

    // The second target fails: the first is gone on the service, so the
    // listing reloads, while the selection stays for a retry.
    void aPartialFailureStillRefreshes() {
        Session session;
        // Only REV_B is refused (NOT_FOUND). REV_A succeeds before it.
        session.fixture.service.setHandler<quovex::SetDeprecatedRequest>(
            [](const quovex::SetDeprecatedRequest& request, quovex::StatusResponse*) {
                return request.qref().uri() == REV_B.toStdString()
                           ? grpc::Status(grpc::StatusCode::NOT_FOUND, "gone")
                           : grpc::Status::OK;
            });
        const MediaItem a = revisionTile("a1", REV_A);
        session.tiles(
            {a, revisionTile("b1", REV_B), revisionTile("c1", "qref://demo/s/c.image@1")});
        // a1, b1 and c1 are all selected. Since the loop stops at b1, c1 is never called, and only
        // REV_A and REV_B appear in the calls.
        session.selectTiles({"a1", "b1", "c1"}, a);
        HeaderWindow header(session.fixture);
        header.click("deleteSelectionButton");
        header.dialog("removeDialog")->findChild<QPushButton*>("confirmRemoval")->click();
        QVERIFY(ended(header));
        QVERIFY(header.message()->startsWith("Failed to delete: "));
        QCOMPARE(callsOf(session.fixture.service),
                 (QList<Call>{{"SetDeprecated", REV_A, true}, {"SetDeprecated", REV_B, true}}));
        // The trigger still rises once, because REV_A did change on the service, while all three
        // tiles stay selected.
        QCOMPARE(header.trigger(), 1);
        QCOMPARE(session.selection().size(), 3);
    }

    // Two artifacts of one revision: one target, one call, counted once.
    void twoTilesOfOneRevisionMakeOneCall() {
        Session session;
        const MediaItem a = revisionTile("a1", REV_A);
        const MediaItem b = revisionTile("a2", REV_A);
        session.tiles({a, b});
        session.selectTiles({"a1", "a2"}, a);
        HeaderWindow header(session.fixture);
        // The tooltip counts distinct revisions. Two tiles sharing REV_A count as one.
        QCOMPARE(header.button("deleteSelectionButton")->toolTip(),
                 QString("Deprecate 1 revision"));
        header.click("deleteSelectionButton");
        DialogFrame* dialog = header.dialog("removeDialog");
        QVERIFY(dialog);
        bool bodySaysOne = false;
        // Looks through every label in the dialog for the body text with the count of 1.
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            bodySaysOne |= label->text() ==
                           "Default action: deprecate 1 selected revision (hidden from searches).";
        }
        QVERIFY(bodySaysOne);
        dialog->findChild<QPushButton*>("confirmRemoval")->click();
        QVERIFY(ended(header));
        QCOMPARE(*header.message(), QString("Deprecated 1 revision"));
        QCOMPARE(callsOf(session.fixture.service), (QList<Call>{{"SetDeprecated", REV_A, true}}));
    }

    // A tile is faded for its item's deprecation as for its revision's: the
    // grid's restore undoes whichever it is, through the real listing.
    void gridRestoreUndoesWhatMadeTheTileDeprecated_data() {
        QTest::addColumn<bool>("itemDeprecated");
        QTest::addColumn<bool>("revisionDeprecated");
        QTest::addColumn<QStringList>("restored");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("message");
        // The item and revision qrefs the ClipTenant serves for "shot". A row expects a restore
        // call for each of them that is deprecated.
        const QString item = QString::fromStdString(ClipTenant::itemQref("shot"));
        const QString revision = QString::fromStdString(ClipTenant::revisionQref("shot", 1));
        QTest::newRow("the item") << true << false << QStringList{item}
                                  << "Restore 1 deprecated item"
                                  << "Restored 1 item";
        QTest::newRow("the revision")
            << false << true << QStringList{revision} << "Restore 1 deprecated revision"
            << "Restored 1 revision";
        QTest::newRow("both") << true << true << QStringList{item, revision}
                              << "Restore 1 deprecated item and 1 deprecated revision"
                              << "Restored 1 item and 1 revision";
    }
    void gridRestoreUndoesWhatMadeTheTileDeprecated() {
        QFETCH(bool, itemDeprecated);
        QFETCH(bool, revisionDeprecated);
        QFETCH(QStringList, restored);
        QFETCH(QString, tip);
        QFETCH(QString, message);
        BrowseFixture fixture;
        ClipTenant tenant(fixture.service);
        ClipTenant::RevisionSpec revision = ClipTenant::revision(1, 2);
        revision.deprecated = revisionDeprecated;
        // Two items are served. Only "shot" carries the row's item and revision flags, while
        // "other" stays live.
        tenant.serve({{.name = "shot", .revisions = {revision}, .deprecated = itemDeprecated},
                      {.name = "other", .revisions = {ClipTenant::revision(1, 1)}}});
        fixture.startAnonymous();
        auto& container = fixture.container();
        // Deprecated items must be included, or the faded clip would never be listed.
        container.read(settingsProvider.notifier()).setIncludeDeprecated(true);
        // Listeners kept alive for the whole test, on the paged listing and, below, the shown
        // tiles.
        const auto listing = container.listen(pagedItemsProvider, [](const auto&, const auto&) {});
        // The project list is fetched while something listens to it.
        const auto projects = container.listen(projectsProvider, [](const auto&, const auto&) {});
        QVERIFY(
            quovex::test::waitUntil([&] { return container.read(projectsProvider).hasValue(); }));
        const auto shown =
            container.listen(quovexMediaItemsProvider, [](const auto&, const auto&) {});
        const QString shotId = QString::fromStdString(ClipTenant::itemQref("shot"));
        const QString clip =
            QString::fromStdString(ClipTenant::artifactQref("shot", 1, "r1-0.png"));
        // Finds, among the shown tiles, the one whose id is the clip's artifact qref. Returns
        // nullopt while the clip is not shown.
        const auto clipTile = [&]() -> std::optional<MediaItem> {
            for (const MediaItem& tile : container.read(quovexMediaItemsProvider)) {
                if (tile.id() == clip) {
                    return tile;
                }
            }
            return std::nullopt;
        };
        // Waits for a finished listing that contains shot's row, fetches shot's details to bring
        // in its clips, and requires the clip tile to be present.
        const auto expandShot = [&] {
            // A fresh listing: the item's own row, not yet its clips.
            const bool fresh = quovex::test::waitUntil([&] {
                const PagedItemsState state = container.read(pagedItemsProvider);
                return !state.isLoading() &&
                       std::any_of(state.mediaItems().cbegin(), state.mediaItems().cend(),
                                   [&](const MediaItem& tile) { return tile.id() == shotId; });
            });
            QVERIFY(fresh);
            quovex::test::awaitTask(
                container.read(pagedItemsProvider.notifier()).fetchDetails(shotId));
            QVERIFY(clipTile());
        };
        // Selecting the project starts the listing that expandShot waits on.
        fixture.selectProject(QString(ClipTenant::kProject));
        expandShot();
        QVERIFY(clipTile()->deprecated());
        container.read(browserProvider.notifier()).selectItem(*clipTile());
        // Clears the recordings made while loading, so only the restore's calls are compared.
        fixture.service.clearRecordings();

        HeaderWindow header(fixture);
        // The tooltip counts the deprecated item and the deprecated revision separately, as each
        // row's tip shows.
        QCOMPARE(header.button("restoreSelectionButton")->toolTip(), tip);
        header.click("restoreSelectionButton");
        DialogFrame* dialog = header.dialog("restoreDialog");
        QVERIFY(dialog);
        dialog->findChild<QPushButton*>("confirmRestore")->click();
        QVERIFY(ended(header));
        QCOMPARE(*header.message(), message);
        // One SetDeprecated with false per restored qref. In the both row, the item comes before
        // the revision.
        QList<Call> calls;
        for (const QString& qref : restored) {
            calls.append({"SetDeprecated", qref, false});
        }
        QCOMPARE(callsOf(fixture.service), calls);

        // The reload the restore starts shows the clip as any other.
        expandShot();
        // The clip tile is no longer deprecated once the restore's reload has been expanded.
        QVERIFY(!clipTile()->deprecated());
    }

    // An empty tip means the button is hidden. A tip starting with "No " means it is shown but
    // disabled, as the loop below checks.
    void theButtonsFollowTheSelection_data() {
        QTest::addColumn<bool>("includeDeprecated");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("deleteTip");  // "" = not shown
        QTest::addColumn<QString>("restoreTip");
        QTest::newRow("nothing selected") << true << QStringList{} << ""
                                          << "";
        // An item tile with no revisions shows both buttons, disabled, because there is no
        // revision to act on.
        QTest::newRow("only unexpanded items")
            << true << QStringList{"qref://p/s/item.image"} << "No revisions selected"
            << "No deprecated revisions selected";
        // a1 is live and b1 deprecated. Delete counts both (2 revisions), while restore counts
        // only b1.
        QTest::newRow("a live and a deprecated revision")
            << true << QStringList{"a1", "b1"} << "Deprecate 2 revisions"
            << "Restore 1 deprecated revision";
        QTest::newRow("include-deprecated off: no restore")
            << false << QStringList{"a1", "b1"} << "Deprecate 2 revisions"
            << "";
    }
    void theButtonsFollowTheSelection() {
        QFETCH(bool, includeDeprecated);
        QFETCH(QStringList, selected);
        QFETCH(QString, deleteTip);
        QFETCH(QString, restoreTip);
        Session session(Answer::ok, includeDeprecated);
        const MediaItem a = revisionTile("a1", REV_A);
        session.tiles({quovex::test::itemTile("item"), a, revisionTile("b1", REV_B, true)});
        // The anchor tile is a even in rows where a1 is not selected.
        session.selectTiles(QSet<QString>(selected.begin(), selected.end()), a);
        HeaderWindow header(session.fixture);
        for (const auto& [name, tip] : {std::pair{QString("deleteSelectionButton"), deleteTip},
                                        std::pair{QString("restoreSelectionButton"), restoreTip}}) {
            QCOMPARE(header.shown(name), !tip.isEmpty());
            if (!tip.isEmpty()) {
                QCOMPARE(header.button(name)->toolTip(), tip);
                QCOMPARE(header.button(name)->isEnabled(), !tip.startsWith("No "));
            }
        }
    }

    void listModeShowsBothButtonsForADeprecatedItem() {
        Session session;
        // A deprecated list item shows both buttons, worded for an item rather than revisions.
        // Clearing the list selection hides both.
        session.selectListed(listItem("old", true));
        HeaderWindow header(session.fixture);
        QCOMPARE(header.button("deleteSelectionButton")->toolTip(), QString("Deprecate item"));
        QCOMPARE(header.button("restoreSelectionButton")->toolTip(), QString("Restore item"));
        session.fixture.container().read(listViewSelectionNotifierProvider.notifier()).clearAll();
        quovex::platform::processPendingEvents();
        QVERIFY(!header.shown("deleteSelectionButton"));
        QVERIFY(!header.shown("restoreSelectionButton"));
    }

    // No action on an item the list does not show: one gone from the listing,
    // or one of the place left behind when another space is chosen.
    void listModeActsOnlyOnAListedItem() {
        Session session;
        auto& c = session.fixture.container();
        c.read(selectedProjectNameProvider.notifier()).setState(QString("demo"));
        session.selectListed(listItem("animation-flythrough-003"));
        HeaderWindow header(session.fixture);
        QVERIFY(header.shown("deleteSelectionButton"));

        // Once the listing no longer holds the selected entry, the delete button hides, and a
        // click on it opens no dialog.
        c.read(listedItemsProvider.notifier()).setState(QList<ItemListEntry>{listItem("other")});
        quovex::platform::processPendingEvents();
        QVERIFY(!header.shown("deleteSelectionButton"));
        header.click("deleteSelectionButton");
        QVERIFY(!header.dialog("removeDialog"));

        c.read(listedItemsProvider.notifier())
            .setState(QList<ItemListEntry>{listItem("animation-flythrough-003")});
        quovex::platform::processPendingEvents();
        QVERIFY(header.shown("deleteSelectionButton"));
        // Choosing a space clears the list selection, so the button hides even though the entry is
        // listed again.
        c.read(selectedSpacePathProvider.notifier()).setState(QStringList{"characters"});
        quovex::platform::processPendingEvents();
        QVERIFY(!c.read(listViewSelectionNotifierProvider).selectedItem());
        QVERIFY(!header.shown("deleteSelectionButton"));
        QVERIFY(callsOf(session.fixture.service).isEmpty());
    }

    // Boundary widths: the refresh button appears from 701 and the zoom slider from 901. The other
    // three controls show at every width.
    void theWidthDecidesOnRefreshAndSlider_data() {
        QTest::addColumn<int>("inner");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<bool>("slider");
        QTest::newRow("700") << 700 << false << false;
        QTest::newRow("701") << 701 << true << false;
        QTest::newRow("900") << 900 << true << false;
        QTest::newRow("901") << 901 << true << true;
    }
    void theWidthDecidesOnRefreshAndSlider() {
        QFETCH(int, inner);
        QFETCH(bool, refresh);
        QFETCH(bool, slider);
        Session session;
        HeaderWindow header(session.fixture, inner);
        QCOMPARE(header.bar->innerWidth(), inner);
        QCOMPARE(header.shown("refreshButton"), refresh);
        QCOMPARE(header.shown("zoomSlider"), slider);
        QVERIFY(header.shown("viewToggle"));
        QVERIFY(header.shown("settingsButton"));
        QVERIFY(header.shown("userAccountButton"));
    }

    void refreshFollowsTheListing() {
        Session session;
        HeaderWindow header(session.fixture);
        QAbstractButton* refresh = header.button("refreshButton");
        // The refresh button is enabled only after a wait, hence QTRY. A single click then raises
        // the trigger once.
        QTRY_VERIFY(refresh->isEnabled());
        QCOMPARE(refresh->toolTip(), QString("Refresh"));
        const int before = header.trigger();
        refresh->click();
        QCOMPARE(header.trigger(), before + 1);
    }

    // The toggle writes on every click; the slider shows the nearest step
    // without writing it back, and writes what the user moves it to.
    void toggleAndSlider() {
        Session session;
        HeaderWindow header(session.fixture);
        BrowserNotifier& browser = session.fixture.container().read(browserProvider.notifier());
        header.click("listSegment");
        QVERIFY(!session.fixture.container().read(browserProvider).isGridView());
        header.click("gridSegment");
        QVERIFY(session.fixture.container().read(browserProvider).isGridView());
        // A zoom of 0.437 shows as step 9 while the stored value stays 0.437. One single step up
        // from there writes 0.5.
        browser.setGridZoom(0.437);
        quovex::platform::processPendingEvents();
        auto* slider = header.find("zoomSlider")->findChild<QSlider*>();
        QCOMPARE(slider->value(), 9);
        QCOMPARE(session.fixture.container().read(browserProvider).gridZoom(), 0.437);
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(session.fixture.container().read(browserProvider).gridZoom(), 0.5);
    }

    // The rows come from addThemeRows. applyRowTheme applies the row's theme and returns true for
    // the dark one.
    void looksRightInBothThemes_data() { quovex::test::addThemeRows(); }
    void looksRightInBothThemes() {
        const bool dark = quovex::test::applyRowTheme();
        const QString theme = dark ? "_dark" : "_light";
        Session session;
        const MediaItem a = revisionTile("a1", REV_A, true);
        session.tiles({a, revisionTile("b1", REV_B)});
        session.selectTiles({"a1", "b1"}, a);
        HeaderWindow header(session.fixture);
        // Saves screenshots of the bar, the remove dialog with hard delete ticked, and the restore
        // dialog. The remove dialog is closed between them, and cleanup waits for the last overlay
        // to close.
        quovex::test::saveScreenshot(header.bar, "header_actions" + theme);
        header.click("deleteSelectionButton");
        DialogFrame* dialog = header.dialog("removeDialog");
        QVERIFY(dialog);
        dialog->findChild<QCheckBox*>("hardDelete")->click();
        quovex::test::saveScreenshot(&header.window, "remove_dialog" + theme);
        dialog->dismiss();
        QTRY_COMPARE(WindowOverlay::liveCount(), 0);
        header.click("restoreSelectionButton");
        QVERIFY(header.dialog("restoreDialog"));
        quovex::test::saveScreenshot(&header.window, "restore_dialog" + theme);
        header.dialog("restoreDialog")->dismiss();
    }
};

QTEST_MAIN(HeaderActionsTest)
#include "test_header_actions.moc"
