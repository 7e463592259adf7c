// The list mode's selection, changed through its notifier in a container.
#include <QtTest>

#include "app/providers/list_view_selection_provider.h"
#include "app/providers/selection_providers.h"
#include "platform/async/event_loop.h"

using namespace quovex::app;
using quovex::platform::state::ProviderContainer;

namespace {

ItemListEntry item(const QString& name) {
    return ItemListEntry({.qref = "qref://demo/s/" + name + ".image", .itemName = name});
}

RevisionListEntry revision(const QString& number) {
    return RevisionListEntry(
        {.qref = "qref://demo/s/a.image?r=" + number, .number = number.toInt()});
}

// The qref always points at revision 1 of item "a". The steps never check that an artifact belongs
// to the selected revision.
ArtifactListEntry artifact(const QString& name) {
    return ArtifactListEntry({.qref = "qref://demo/s/a.image?r=1&a=" + name, .name = name});
}

// "item/revision/artifact", "-" for an absent part.
QString described(const ListViewSelection& s) {
    // Each absent part becomes "-". An item A with revision 1 and no artifact reads "A/1/-", so
    // one string compares all three parts at once.
    return (s.selectedItem() ? s.selectedItem()->itemName() : "-") + "/" +
           (s.selectedRevision() ? QString::number(s.selectedRevision()->number()) : "-") + "/" +
           (s.selectedArtifact() ? s.selectedArtifact()->name() : "-");
}

}  // namespace

class TestListViewSelection : public QObject {
    Q_OBJECT

  private slots:
    // Each step is "item:<name>", "revision:<number>", "artifact:<name>" or "clear".
    void operations_data() {
        // Steps run in order on one notifier, and the final selection is compared as a described
        // string.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("selection");
        QTest::newRow("nothing yet") << QStringList() << "-/-/-";
        QTest::newRow("an item alone") << QStringList({"item:A"}) << "A/-/-";
        QTest::newRow("an artifact keeps the revision")
            << QStringList({"item:A", "revision:1", "artifact:x"}) << "A/1/x";
        QTest::newRow("a revision after an artifact clears it")
            << QStringList({"item:A", "revision:1", "artifact:x", "revision:2"}) << "A/2/-";
        // Choosing the revision already selected still empties the artifact. Reselecting is not
        // treated as a no-op.
        QTest::newRow("the same revision again clears the artifact too")
            << QStringList({"item:A", "revision:1", "artifact:x", "revision:1"}) << "A/1/-";
        QTest::newRow("an item clears revision and artifact")
            << QStringList({"item:A", "revision:1", "artifact:x", "item:B"}) << "B/-/-";
        QTest::newRow("another artifact replaces the first")
            << QStringList({"item:A", "revision:1", "artifact:x", "artifact:y"}) << "A/1/y";
        // These two rows show that each part can be set without the parts above it: an artifact
        // needs no revision, and a revision needs no item.
        QTest::newRow("an artifact without a revision")
            << QStringList({"item:A", "artifact:x"}) << "A/-/x";
        QTest::newRow("a revision without an item") << QStringList({"revision:3"}) << "-/3/-";
        QTest::newRow("clear all")
            << QStringList({"item:A", "revision:1", "artifact:x", "clear"}) << "-/-/-";
    }
    void operations() {
        QFETCH(QStringList, steps);
        QFETCH(QString, selection);
        ProviderContainer container;
        int notified = 0;
        // Every change the container reports bumps the counter. The subscription stays in sub for
        // the whole test.
        auto sub = container.listen(listViewSelectionNotifierProvider,
                                    [&notified](const auto&, const auto&) { ++notified; });
        ListViewSelectionNotifier& notifier =
            container.read(listViewSelectionNotifierProvider.notifier());
        for (const QString& step : steps) {
            // Takes the text after the first colon, so "item:A" gives "A". For "clear" it is empty
            // and unused.
            const QString arg = step.section(u':', 1);
            if (step.startsWith("item:")) {
                notifier.selectItem(item(arg));
            } else if (step.startsWith("revision:")) {
                notifier.selectRevision(revision(arg));
            } else if (step.startsWith("artifact:")) {
                notifier.selectArtifact(artifact(arg));
            } else {
                // Any step that matches none of the three prefixes falls through to clearAll.
                notifier.clearAll();
            }
        }
        // The counter must equal the step count, even for steps that leave the described string
        // unchanged.
        QCOMPARE(described(container.read(listViewSelectionNotifierProvider)), selection);
        // Every operation replaces the selection and tells its watchers.
        QCOMPARE(notified, steps.size());
    }

    // The selection follows the listing shown: the item of one place is not
    // listed in another, so nothing may act on it there.
    void movingElsewhereDropsTheSelection_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("selection");
        QTest::newRow("another space") << "demo" << QStringList{"characters"} << "-/-/-";
        QTest::newRow("another project") << "other" << QStringList() << "-/-/-";
        QTest::newRow("the same place again") << "demo" << QStringList() << "A/2/-";
    }

    void movingElsewhereDropsTheSelection() {
        QFETCH(QString, project);
        QFETCH(QStringList, path);
        QFETCH(QString, selection);
        ProviderContainer container;
        // The project starts as "demo", so the row that sets "demo" again with an empty path
        // really returns to the same place.
        container.read(selectedProjectNameProvider.notifier()).setState(QString("demo"));
        auto sub =
            container.listen(listViewSelectionNotifierProvider, [](const auto&, const auto&) {});
        ListViewSelectionNotifier& notifier =
            container.read(listViewSelectionNotifierProvider.notifier());
        notifier.selectItem(item("A"));
        notifier.selectRevision(revision("2"));
        // The project is set before the path. Either one differing from the start is enough to
        // empty the whole selection to "-/-/-".
        container.read(selectedProjectNameProvider.notifier()).setState(project);
        container.read(selectedSpacePathProvider.notifier()).setState(path);
        // Pending events are processed before reading, so the comparison sees the selection after
        // the new project and path have been reacted to.
        quovex::platform::processPendingEvents();
        QCOMPARE(described(container.read(listViewSelectionNotifierProvider)), selection);
    }
};

QTEST_GUILESS_MAIN(TestListViewSelection)
#include "test_list_view_selection.moc"
