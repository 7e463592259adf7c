// The list view: date labels, the columns by width, merging a new listing
// into the rows, what it shows when, clicks, keys and loading near the end.
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <time.h>

#include "app/providers/list_view_selection_provider.h"
#include "app/providers/navigation_providers.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/theme/quovex_theme.h"
#include "app/views/list/list_accents.h"
#include "app/views/list/list_date_labels.h"
#include "app/views/list/media_list.h"
#include "tests/app/views/list_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::processPendingEvents;
using quovex::test::listItem;
using quovex::test::listSpace;
using Content = MediaList::Content;

namespace {

// Exercises MediaList and its MediaListModel over a ListFixture whose providers are scripted.
// f_->show feeds a listing, makeList builds and shows the widget, and tests read back through the
// list's accessors (content, rowTexts, rowStarts, headerLabels, bannerText) or spy on the model's
// signals. The merge tests check that a new listing is applied as inserts, removals, moves and
// changes, not a reset, while the selection and scroll position are kept; QAbstractItemModelTester
// watches the model throughout. The date label functions are checked directly against the fixture
// clock, with TZ set once for the whole case. kRow is the 44 px row height used for click points
// and scroll offsets.
constexpr int kRow = 44;

// The paint events a widget receives.
class PaintWatch : public QObject {
  public:
    // Filters the widget's events without consuming them (it returns false), so painting goes on
    // as usual while paints counts each Paint event.
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Uses isVisible, so only labels really on screen count; the list must be shown for any text to
// appear.
QStringList shownTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty() &&
            label->font().family() != "Material Icons") {
            texts << label->text();
        }
    }
    return texts;
}

// "name" per row, for the rows of a model.
QStringList namesOf(const MediaListModel& model) {
    // The display text of column 0 for each row, in row order.
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i) {
        names << model.data(model.index(i), Qt::DisplayRole).toString();
    }
    return names;
}

// A listing written as names: "a b c"; "a*" is a with changed content,
// "S:x" the space /demo/x.
QList<ListViewEntry> listing(const QString& text) {
    // For example, "S:a b* c" gives the space /demo/a, item b whose author is "changed", and item
    // c. The star keeps b's key, its name, but changes its content, which is what merges need to
    // report as a change.
    QList<ListViewEntry> entries;
    for (QString name : text.split(' ', Qt::SkipEmptyParts)) {
        if (name.startsWith("S:")) {
            entries.append(SpaceEntry{listSpace("/demo/" + name.mid(2))});
            continue;
        }
        const bool changed = name.endsWith('*');
        name.remove('*');
        entries.append(
            ItemEntry{listItem(name, {.author = changed ? "changed" : "ann", .revisionCount = 1})});
    }
    return entries;
}

// Counts of model signals, not of rows: one rowsInserted for two adjacent rows counts as 1.
struct Signals {
    int inserted = 0;
    int removed = 0;
    int moved = 0;
    int changed = 0;
    int reset = 0;
};

}  // namespace

class MediaListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<quovex::test::ListFixture> f_;
    std::unique_ptr<MediaList> list_;

    // Replaces any earlier list. Events are drained so the layout and first paint are done before
    // returning.
    MediaList& makeList(int width = 900, int height = 600) {
        list_ = std::make_unique<MediaList>(*f_->container);
        list_->resize(width, height);
        list_->show();
        processPendingEvents();
        return *list_;
    }

  private slots:
    void initTestCase() {
        // East of UTC: a "Z" time near midnight has another local day.
        qputenv("TZ", "Asia/Tokyo");
        // tzset makes the C runtime reread TZ; without it, local time would stay in the zone the
        // process started with.
        tzset();
    }
    void init() { f_ = std::make_unique<quovex::test::ListFixture>(); }
    void cleanup() {
        list_.reset();
        f_.reset();
    }

    // The three date formats: the space rows', the item rows' and the pane's.
    void dateLabels_data() {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("pane");
        // Now: 2024-06-12 10:00 UTC (19:00 in Tokyo).
        QTest::newRow("absent") << ""
                                << "-"
                                << "-"
                                << "N/A";
        // Under a minute: both row formats say 0m, while the pane says "just now".
        QTest::newRow("40 s ago") << "2024-06-12T09:59:20Z"
                                  << "0m ago"
                                  << "0m ago"
                                  << "just now";
        QTest::newRow("45 min ago") << "2024-06-12T09:15:00Z"
                                    << "45m ago"
                                    << "45m ago"
                                    << "45m ago";
        QTest::newRow("59 min ago") << "2024-06-12T09:01:00Z"
                                    << "59m ago"
                                    << "59m ago"
                                    << "59m ago";
        QTest::newRow("5 h ago") << "2024-06-12T05:00:00Z"
                                 << "5h ago"
                                 << "5h ago"
                                 << "5h ago";
        QTest::newRow("3 days ago") << "2024-06-09T10:00:00Z"
                                    << "3d ago"
                                    << "3d ago"
                                    << "3d ago";
        // At ten days, space rows round to weeks while item rows fall back to a calendar date.
        QTest::newRow("10 days ago") << "2024-06-02T10:00:00Z"
                                     << "1w ago"
                                     << "6/2/2024"
                                     << "10d ago";
        // At 30 days, space rows already say months while the pane keeps days; the pane switches
        // to months at 31.
        QTest::newRow("30 days ago") << "2024-05-13T10:00:00Z"
                                     << "1mo ago"
                                     << "5/13/2024"
                                     << "30d ago";
        QTest::newRow("31 days ago") << "2024-05-12T10:00:00Z"
                                     << "1mo ago"
                                     << "5/12/2024"
                                     << "1mo ago";
        // 364 days is still 12 months; 366 days becomes a year.
        QTest::newRow("364 days ago") << "2023-06-14T10:00:00Z"
                                      << "12mo ago"
                                      << "6/14/2023"
                                      << "12mo ago";
        QTest::newRow("366 days ago") << "2023-06-12T10:00:00Z"
                                      << "1y ago"
                                      << "6/12/2023"
                                      << "1y ago";
        QTest::newRow("400 days ago") << "2023-05-09T10:00:00Z"
                                      << "1y ago"
                                      << "5/9/2023"
                                      << "1y ago";
        // Read in the zone as parsed: 5 March in UTC is 6 March in Tokyo.
        QTest::newRow("Z near midnight") << "2024-03-05T23:30:00Z"
                                         << "3mo ago"
                                         << "3/5/2024"
                                         << "3mo ago";
        // A time with no zone is read as written, so the item row keeps the same calendar day as
        // the Z row.
        QTest::newRow("local time") << "2024-03-05T23:30:00"
                                    << "3mo ago"
                                    << "3/5/2024"
                                    << "3mo ago";
        // Times ahead of now count as no age at all.
        QTest::newRow("3 h ahead") << "2024-06-12T13:00:00Z"
                                   << "0m ago"
                                   << "0m ago"
                                   << "just now";
        QTest::newRow("10 days ahead") << "2024-06-22T10:00:00Z"
                                       << "0m ago"
                                       << "0m ago"
                                       << "just now";
        // The earliest year still gives a whole count of years in both relative formats.
        QTest::newRow("year 1") << "0001-01-01T00:00:00Z"
                                << "2024y ago"
                                << "1/1/0001"
                                << "2024y ago";
        // The largest year that parses is treated like any other future time.
        QTest::newRow("year 275760") << "+275760-09-13T00:00:00Z"
                                     << "0m ago"
                                     << "0m ago"
                                     << "just now";
    }
    void dateLabels() {
        QFETCH(QString, time);
        QFETCH(QString, space);
        QFETCH(QString, item);
        QFETCH(QString, pane);
        // An empty text stands for no time, which every format shows as a dash or N/A. Any other
        // text must parse, or the row fails at the QVERIFY.
        const std::optional<DateTime> t =
            time.isEmpty() ? std::nullopt : std::optional(DateTime::parse(time));
        QVERIFY(time.isEmpty() || t);
        // The label's now comes from the fixture's fake clock, so the rows do not depend on when
        // the test runs.
        const DateTime now = labelNow(f_->clock);
        QCOMPARE(spaceRowDate(t, now), space);
        QCOMPARE(itemRowDate(t, now), item);
        QCOMPARE(relativeDate(t, now), pane);
    }

    void isoDatePartInTheDatesOwnZone() {
        // The day is taken in the zone the time was parsed in: a Z time late in the evening keeps
        // its UTC day, though local time is already on the next day.
        QCOMPARE(isoDatePart(DateTime::parse(u"2024-03-05T23:30:00Z")), "2024-03-05");
        QCOMPARE(isoDatePart(DateTime::parse(u"2024-03-05T23:30:00")), "2024-03-05");
        QCOMPARE(isoDatePart(std::nullopt), "N/A");
    }

    // Rows and header take their columns from the list's width, scroll bar
    // included, around each threshold; every label starts where its column
    // does (with a scroll bar the rows are narrower than the list).
    void columnsByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scrollBar");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<bool>("end");
        for (const bool bar : {false, true}) {
            const char* tag = bar ? " scroll bar" : "";
            // At 500 px and below the rows have name, kind and author only. From 501 px the end
            // column (revision count) appears; from 601 px the two date columns appear too. The
            // width is the list's, with the scroll bar included.
            QTest::addRow("499%s", tag) << 499 << bar << false << false;
            QTest::addRow("500%s", tag) << 500 << bar << false << false;
            QTest::addRow("501%s", tag) << 501 << bar << false << true;
            QTest::addRow("600%s", tag) << 600 << bar << false << true;
            QTest::addRow("601%s", tag) << 601 << bar << true << true;
            QTest::addRow("610%s", tag) << 610 << bar << true << true;
            QTest::addRow("624%s", tag) << 624 << bar << true << true;
            QTest::addRow("1116%s", tag) << 1116 << bar << true << true;
        }
    }
    void columnsByWidth() {
        QFETCH(int, width);
        QFETCH(bool, scrollBar);
        QFETCH(bool, dates);
        QFETCH(bool, end);
        QString rows = "a b";
        // 40 extra rows of 44 px overflow the 300 px height, so the scroll bar shows and the
        // viewport becomes narrower than the list.
        for (int i = 0; scrollBar && i < 40; ++i) {
            rows += QStringLiteral(" r%1").arg(i);
        }
        f_->show(listing(rows));
        MediaList& list = makeList(width, 300);
        QCOMPARE(list.tree()->verticalScrollBar()->isVisible(), scrollBar);
        QCOMPARE(list.tree()->viewport()->width() < width, scrollBar);

        QCOMPARE(list.rowColumns(), (ListColumns{dates, end}));
        QCOMPARE(list.headerColumns(), list.rowColumns());
        QStringList labels{"Item Name", "Kind", "Author"};
        QStringList texts{"a", "image", "ann"};
        if (dates) {
            labels << "Created"
                   << "Modified";
            // The listing has no times, so both date cells read as a dash.
            texts << "-"
                  << "-";
        }
        if (end) {
            // The end column shows the revision count, 1 for every listed item.
            texts << "1";
        }
        QCOMPARE(list.headerLabels(), labels);
        QCOMPARE(list.rowTexts(0), texts);

        QList<MediaList::ColumnStart> cells = list.rowStarts(0);
        // When the end column is shown, rows have one more start than there are header labels, and
        // it is the last one with an empty label. Removing it must leave exactly the header's
        // starts.
        QCOMPARE(cells.size(), labels.size() + (end ? 1 : 0));
        QCOMPARE(!cells.isEmpty() && cells.last().label.isEmpty(), end);
        cells.removeIf([](const MediaList::ColumnStart& c) { return c.label.isEmpty(); });
        QCOMPARE(list.headerStarts(), cells);
        QCOMPARE(list.rowStarts(1), list.rowStarts(0));
        quovex::test::saveScreenshot(
            &list,
            QStringLiteral("media_list_columns_%1%2").arg(width).arg(scrollBar ? "_scroll" : ""));
    }

    // The sign-in text breaks only where it has a line break, and a long
    // failure takes the list's width, not a narrow column.
    void messagesTakeTheListsWidth_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("lines");
        QTest::newRow("sign in") << "signed out" << 2;
        // As many lines as its length needs at that width.
        QTest::newRow("long failure") << "failed" << 0;
    }
    void messagesTakeTheListsWidth() {
        QFETCH(QString, state);
        QFETCH(int, lines);
        const QString failure =
            "gRPC Error (code: 14, codeName: UNAVAILABLE, message: failed to connect to all "
            "addresses; last error: UNKNOWN: ipv4:127.0.0.1:9: Failed to connect to remote host: "
            "Connection refused)";
        if (state == "signed out") {
            f_->container->read(quovex::test::mayBrowseListProvider.notifier()).setState(false);
        } else {
            f_->container->read(quovex::test::scriptedItemsFailureProvider.notifier())
                .setState(failure);
        }
        // 610 px wide and tall enough that height alone cannot limit the message.
        MediaList& list = makeList(1116 - 506, 900);
        QTRY_COMPARE(list.content(), state == "signed out" ? Content::signIn : Content::error);
        const QLabel* body = nullptr;
        for (const QLabel* label : list.findChildren<QLabel*>()) {
            // The message body is the visible word-wrapped label; if there were several, the last
            // found would be used.
            if (label->isVisible() && label->wordWrap()) {
                body = label;
            }
        }
        QVERIFY(body);
        const QFontMetrics metrics(body->font());
        const int lineHeight = metrics.lineSpacing();
        if (lines == 0) {
            // The allowance for the failure is its single-line width divided by the label width,
            // plus 2. For example, 1500 px of text in a 600 px label allows 4 lines.
            lines = metrics.horizontalAdvance(body->text()) / body->width() + 2;
        }
        // 2 px of slack over whole lines; the message prints the actual figures on failure.
        QVERIFY2(
            body->height() <= lines * lineHeight + 2,
            qPrintable(
                QStringLiteral("%1 px for lines of %2 px").arg(body->height()).arg(lineHeight)));
        // The body spans the list less at most 60 px of margins.
        QVERIFY(body->width() >= list.width() - 60);
    }

    // Items that could not be listed are said over the rows that did load,
    // with "Try again"; in place of the rows when none loaded.
    void anItemsFailureIsSaid() {
        f_->show(QList<ListViewEntry>{SpaceEntry{listSpace("/demo/a")}});
        MediaList& list = makeList();
        // With no failure there is no banner.
        QCOMPARE(list.bannerText(), QString());
        f_->container->read(quovex::test::scriptedItemsFailureProvider.notifier())
            .setState(QString("search down"));
        processPendingEvents();
        // Rows stay, with the failure shown as a banner over them.
        QCOMPARE(list.content(), Content::rows);
        QCOMPARE(list.bannerText(), "Error loading items: search down");
        QVERIFY(shownTexts(list).contains("Error loading items: search down"));
        int tries = 0;
        // Counts each change of the refresh trigger; one click of "Try again" must make exactly
        // one.
        const auto subscription = f_->container->listen(quovexRefreshTriggerProvider,
                                                        [&](const auto&, const auto&) { ++tries; });
        bool clicked = false;
        for (QPushButton* button : list.findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == "Try again") {
                QTest::mouseClick(button, Qt::LeftButton);
                clicked = true;
            }
        }
        QVERIFY(clicked);
        QCOMPARE(tries, 1);

        // With no rows left, the failure replaces the rows as a title and its message, and the
        // banner goes.
        f_->show(QList<ListViewEntry>{});
        QCOMPARE(list.content(), Content::error);
        QCOMPARE(shownTexts(list), QStringList({"Error loading content", "search down"}));
        QCOMPARE(list.bannerText(), QString());

        // Once the failure is cleared, the rows come back without a banner.
        f_->container->read(quovex::test::scriptedItemsFailureProvider.notifier())
            .setState(std::nullopt);
        f_->show(QList<ListViewEntry>{SpaceEntry{listSpace("/demo/a")}});
        QCOMPARE(list.content(), Content::rows);
        QCOMPARE(list.bannerText(), QString());
    }

    void rowTexts_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QStringList>("texts");
        // A count of -1 shows a dash; of three tags, only the first two show; the user name shows
        // when given, else the author; space rows show "Space" and "Folder"; a name with a line
        // break and a tab keeps its text.
        QTest::newRow("unknown revisions") << "unknown" << QStringList{"u", "image", "ann", "—"};
        QTest::newRow("first two tags")
            << "tags" << QStringList{"t", "latest", "wip", "image", "ann", "1"};
        QTest::newRow("author without user name")
            << "author" << QStringList{"w", "lora", "Ann", "0"};
        QTest::newRow("space") << "space" << QStringList{"x", "Space", "Folder", "ann"};
        QTest::newRow("space without user name")
            << "space author" << QStringList{"y", "Space", "Folder", "Ann"};
        QTest::newRow("one line") << "lines" << QStringList{"a\nb\tc", "image", "", "0"};
    }
    void rowTexts() {
        QFETCH(QString, which);
        QFETCH(QStringList, texts);
        const QMap<QString, ListViewEntry> entries{
            {"unknown", ItemEntry{listItem("u", {.username = "ann", .revisionCount = -1})}},
            {"tags", ItemEntry{listItem("t", {.username = "ann",
                                              .revisionCount = 1,
                                              .tags = {"latest", "wip", "review"}})}},
            {"author", ItemEntry{listItem("w", {.kind = "lora", .author = "Ann"})}},
            {"space", SpaceEntry{listSpace("/demo/x", {.author = "Ann", .username = "ann"})}},
            {"space author", SpaceEntry{listSpace("/demo/y", {.author = "Ann"})}},
            {"lines", ItemEntry{listItem("a\nb\tc")}},
        };
        f_->show(QList<ListViewEntry>{entries.find(which).value()});
        // 560 px is between 501 and 600, so the end column shows but the dates do not.
        MediaList& list = makeList(560);
        QCOMPARE(list.rowTexts(0), texts);
    }

    // Whatever the service sends is painted on one line, elided.
    void oddNamesPaintOnOneLine() {
        // A 10,000-character name and tag, right-to-left text with an emoji, line breaks and tabs,
        // a doubled-slash space path and an empty name.
        const QString long10k(10000, QChar('x'));
        f_->show(QList<ListViewEntry>{
            ItemEntry{listItem(long10k, {.tags = {long10k, "a\nb"}})},
            ItemEntry{listItem(QString::fromUtf8("שלום עולם \xF0\x9F\x98\x80 mixed"),
                               {.author = "line\nbreak\ttab"})},
            SpaceEntry{listSpace("//demo//a\nb")},
            ItemEntry{listItem("", {.kind = "???", .revisionCount = -1})},
        });
        MediaList& list = makeList(700, 300);
        const QImage picture = list.grab().toImage();
        QVERIFY(!picture.isNull());
        for (int row = 0; row < list.model().rowCount(); ++row) {
            // Every row keeps the 44 px height, so none of these texts wraps onto a second line.
            QVERIFY(list.tree()->visualRect(list.model().index(row)).height() == kRow);
        }
        QCOMPARE(list.rowTexts(3).last(), "—");
    }

    // Each before/after pair under the model tester: the signals, the rows,
    // the selection and the first row in view (row 10, 5 px scrolled in).
    void merging_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("firstInView");

        // Thirty rows from r00 to r29. The padding keeps each name from being the start of
        // another, so replace hits only the row intended.
        QString rows;
        for (int i = 0; i < 30; ++i) {
            rows += QStringLiteral(" r%1").arg(i, 2, 10, QChar('0'));
        }
        const auto edit = [&](const QString& from, const QString& to) {
            return QString(rows).replace(from, to);
        };
        QTest::newRow("unchanged") << rows << rows << 0 << 0 << 0 << 0 << false << "r10";
        QTest::newRow("changed") << rows << edit(" r12", " r12*") << 0 << 0 << 0 << 1 << false
                                 << "r10";
        // r02 and r03 are adjacent and report as one dataChanged; r20 reports separately, which
        // makes 2.
        QTest::newRow("two runs changed")
            << rows << edit(" r02", " r02*").replace(" r03", " r03*").replace(" r20", " r20*") << 0
            << 0 << 0 << 2 << false << "r10";
        // Taking r25 out and putting it first is a single move.
        QTest::newRow("moved to the top")
            << rows << " r25" + edit(" r25", "") << 0 << 0 << 1 << 0 << false << "r10";
        QTest::newRow("moved down")
            << rows << edit(" r00", "") + " r00" << 0 << 0 << 1 << 0 << false << "r10";
        // n1 and n2 arrive together as one insert.
        QTest::newRow("inserted at the top")
            << rows << " n1 n2" + rows << 1 << 0 << 0 << 0 << false << "r10";
        QTest::newRow("scattered inserts")
            << rows << edit(" r05", " n1 r05").replace(" r15", " r15 n2").replace(" r29", " r29 n3")
            << 3 << 0 << 0 << 0 << false << "r10";
        // r01 and r02 go as one removal and r20 as another, which makes 2.
        QTest::newRow("removals") << rows << edit(" r01 r02", "").replace(" r20", "") << 0 << 2 << 0
                                  << 0 << false << "r10";
        // When r10 itself goes, r09 takes its place at the top of the view, 5 px scrolled in.
        QTest::newRow("first in view removed")
            << rows << edit(" r10", "") << 0 << 1 << 0 << 0 << false << "r09";
        // Three r03 rows become two, so one removal.
        QTest::newRow("duplicates")
            << rows + " r03 r03" << rows + " r03" << 0 << 1 << 0 << 0 << false << "r10";
        QTest::newRow("spaces before items")
            << rows << " S:a S:b" + rows << 1 << 0 << 0 << 0 << false << "r10";
        // No name stays, so no key matches; the model resets instead of merging, and row 10 (now
        // n10) stays at the same offset.
        QTest::newRow("mostly new")
            << rows << edit(" r", " n") << 0 << 0 << 0 << 0 << true << "n10";
    }
    void merging() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);
        QFETCH(int, changed);
        QFETCH(bool, reset);
        QFETCH(QString, firstInView);

        const QList<ListViewEntry> old = listing(before);
        f_->show(old);
        MediaList& list = makeList(900, 300);
        QAbstractItemModelTester tester(const_cast<MediaListModel*>(&list.model()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Row 11 of the listing (r11) is selected, so the test can check the selection survives
        // the merge.
        const auto* r11 = std::get_if<ItemEntry>(&old.at(11));
        f_->container->read(listViewSelectionNotifierProvider.notifier()).selectItem(r11->entry);
        // Row 10 starts at the top, with its first 5 px scrolled out of view.
        list.tree()->verticalScrollBar()->setValue(10 * kRow + 5);
        processPendingEvents();

        Signals seen;
        const MediaListModel* model = &list.model();
        connect(model, &QAbstractItemModel::rowsInserted, this, [&] { ++seen.inserted; });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [&] { ++seen.removed; });
        connect(model, &QAbstractItemModel::rowsMoved, this, [&] { ++seen.moved; });
        connect(model, &QAbstractItemModel::dataChanged, this, [&] { ++seen.changed; });
        connect(model, &QAbstractItemModel::modelReset, this, [&] { ++seen.reset; });

        const QList<ListViewEntry> next = listing(after);
        f_->show(next);
        QCOMPARE(seen.inserted, inserted);
        QCOMPARE(seen.removed, removed);
        QCOMPARE(seen.moved, moved);
        QCOMPARE(seen.changed, changed);
        QCOMPARE(seen.reset, reset ? 1 : 0);
        QCOMPARE(model->rowCount(), next.size());
        for (int i = 0; i < next.size(); ++i) {
            // sameKey and sameContent together must hold for every row, so the merged rows equal
            // the listing, not just its length.
            QVERIFY(sameKey(model->entryAt(i), next.at(i)));
            QVERIFY(sameContent(model->entryAt(i), next.at(i)));
        }
        // The selection is kept by qref, whatever row r11 ends up at.
        QCOMPARE(f_->selection().selectedItem()->qref(), r11->entry.qref());
        // The row under the view's top pixel line is the first one in view.
        const QModelIndex first = list.tree()->indexAt(QPoint(1, 0));
        QCOMPARE(model->data(first, Qt::DisplayRole).toString(), firstInView);
        // The rows in view stay where they were, also when one of them went.
        QCOMPARE(list.tree()->visualRect(first).top(), -5);
    }

    // A refresh brings every row as a new record: the one row with any one
    // field changed reports it, the rows remade with the same content do not.
    void aChangeInAnyFieldIsReported_data() {
        QTest::addColumn<QString>("field");
        for (const char* field : {"name", "kind", "author", "username", "created", "modified",
                                  "revisions", "tags", "deprecated", "metadata value",
                                  "metadata key", "space name", "space author", "space created"}) {
            QTest::newRow(field) << QString(field);
        }
    }
    void aChangeInAnyFieldIsReported() {
        QFETCH(QString, field);
        // Builds a one-entry metadata map through the wire format, as records from the service
        // arrive.
        const auto metadata = [](const std::string& key, const std::string& value) {
            quovex::ItemResponse record;
            auto* entry = record.add_metadata();
            entry->set_key(key);
            entry->set_value(value);
            return quovex::sdk::MetadataMap::fromWire(record.metadata());
        };
        // One space and then four items. When edited is set, only the space (for space fields) or
        // item 2 (for item fields) differs, and only in the named field.
        const auto rows = [&](bool edited) {
            const auto on = [&](const char* name) { return edited && field == name; };
            // A fixed time; the edits move it by a single microsecond, which must still count as a
            // change.
            const DateTime time = DateTime::utc(2024, 6, 1, 8);
            QList<ListViewEntry> out{SpaceEntry{listSpace(
                "/demo/set", {.name = on("space name") ? "other" : "set",
                              .author = on("space author") ? "bo" : "ann",
                              .createdAt = on("space created") ? time.addMicroseconds(1) : time})}};
            for (int i = 0; i < 4; ++i) {
                const bool here = i == 2;
                const auto at = [&](const char* name) { return here && on(name); };
                ItemListEntry::Fields fields{
                    .kind = at("kind") ? "video" : "image",
                    .author = at("author") ? "bo" : "ann",
                    .username = at("username") ? "bo" : "ann",
                    .createdAt = at("created") ? time.addMicroseconds(1) : time,
                    .modifiedAt = at("modified") ? std::optional<DateTime>() : time,
                    .revisionCount = at("revisions") ? 2 : 1,
                    .tags = at("tags") ? QStringList{"latest", "wip"} : QStringList{"latest"},
                    .deprecated = at("deprecated"),
                    .metadata = metadata(at("metadata key") ? "seed" : "prompt",
                                         at("metadata value") ? "an owl" : "a fox"),
                };
                // The qref is set apart from the name, so renaming the item keeps its key and
                // reports a change instead of a remove and insert.
                fields.qref = QStringLiteral("qref://demo/s/r%1.image").arg(i);
                out.append(ItemEntry{
                    listItem(QString(at("name") ? "renamed%1" : "r%1").arg(i), std::move(fields))});
            }
            return out;
        };
        MediaListModel model;
        const ListPlace place{QStringLiteral("demo"), {}};
        model.update(rows(false), place);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Rows rebuilt with the same content must report no change.
        model.update(rows(false), place);
        QCOMPARE(changed.count(), 0);
        const QList<ListViewEntry> next = rows(true);
        model.update(next, place);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        // The space is row 0; item 2 comes after the space, so it is row 3.
        const int row = field.startsWith("space") ? 0 : 3;
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), row);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), row);
        for (int i = 0; i < next.size(); ++i) {
            QVERIFY(sameContent(model.entryAt(i), next.at(i)));
        }
    }

    // Random edits of every kind, one listing after another, under the
    // tester: the rows always end as the listing has them.
    void randomListingsMergeExactly() {
        f_->show(listing("a b c"));
        MediaList& list = makeList(900, 300);
        QAbstractItemModelTester tester(const_cast<MediaListModel*>(&list.model()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A fixed seed, so each run makes the same 300 rounds.
        QRandomGenerator random(28);
        QStringList names{"a", "b", "c"};
        for (int round = 0; round < 300; ++round) {
            // One to four edits per round, each at a random position.
            const int edits = 1 + int(random.bounded(4));
            for (int e = 0; e < edits; ++e) {
                const int at = names.isEmpty() ? 0 : int(random.bounded(names.size()));
                switch (random.bounded(6)) {
                    case 0:
                        // Inserts an item name out of 40, which may repeat a name already present.
                        names.insert(at, QStringLiteral("n%1").arg(random.bounded(40)));
                        break;
                    case 1:
                        if (!names.isEmpty()) {
                            names.removeAt(at);
                        }
                        break;
                    case 2:
                        if (!names.isEmpty()) {
                            names.move(at, int(random.bounded(names.size())));
                        }
                        break;
                    case 3:
                        if (!names.isEmpty()) {
                            // Copies an existing name to a random place, so duplicate keys are
                            // exercised.
                            names.insert(int(random.bounded(names.size() + 1)), names.at(at));
                        }
                        break;
                    case 4:
                        if (!names.isEmpty()) {
                            // Toggles the star, which changes the content but not the key.
                            names[at] = names.at(at).endsWith('*') ? names.at(at).chopped(1)
                                                                   : names.at(at) + '*';
                        }
                        break;
                    default:
                        // Inserts one of five space names.
                        names.insert(at, QStringLiteral("S:s%1").arg(random.bounded(5)));
                }
            }
            const QList<ListViewEntry> next = listing(names.join(' '));
            f_->show(next);
            QCOMPARE(list.model().rowCount(), next.size());
            for (int i = 0; i < next.size(); ++i) {
                QVERIFY(sameKey(list.model().entryAt(i), next.at(i)));
                QVERIFY(sameContent(list.model().entryAt(i), next.at(i)));
            }
        }
    }

    void anotherPlaceResets() {
        f_->show(listing("a b c"));
        MediaList& list = makeList();
        QSignalSpy resets(&list.model(), &QAbstractItemModel::modelReset);
        // Changing the selected space path makes the next listing belong to another place.
        f_->container->read(selectedSpacePathProvider.notifier()).setState(QStringList{"x"});
        f_->show(listing("a b c d"));
        // Another place is never merged: exactly one reset, and the view goes back to the top.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(namesOf(list.model()), QStringList({"a", "b", "c", "d"}));
        QCOMPARE(list.tree()->verticalScrollBar()->value(), 0);
    }

    // A change of the selection repaints the rows, never the model.
    void selectionIsPaintedFromTheSelection() {
        f_->show(listing("a b c"));
        MediaList& list = makeList();
        QSignalSpy changes(&list.model(), &QAbstractItemModel::dataChanged);
        PaintWatch watch(list.tree()->viewport());
        // kRow + kRow / 2 = 66 is the middle of row 1, so b is selected.
        QTest::mouseClick(list.tree()->viewport(), Qt::LeftButton, {},
                          QPoint(300, kRow + kRow / 2));
        QCOMPARE(f_->selection().selectedItem()->itemName(), "b");
        processPendingEvents();
        QVERIFY(watch.paints > 0);
        // Selection is painted from the selection state: the viewport repaints and the model emits
        // no dataChanged.
        QCOMPARE(changes.size(), 0);
        // The click also gives the tree focus, which the arrow keys need.
        QVERIFY(list.tree()->hasFocus());
    }

    // Reloading the place shown keeps its rows; another place shows the spinner.
    void reloadKeepsTheRowsOfThePlace() {
        f_->show(listing("a b c"));
        MediaList& list = makeList();
        auto& scripted = f_->container->read(quovex::test::scriptedEntriesProvider.notifier());
        // A new listing for the same place while the provider is loading again.
        scripted.setState(listing("a b c d"));
        // The provider is loading again with the earlier rows.
        QVERIFY(f_->container->read(listViewEntriesProvider).isLoading());
        // A repaint while loading must still draw the rows, not the loading state.
        list_->tree()->viewport()->repaint();
        QCOMPARE(list.content(), Content::rows);
        processPendingEvents();
        // Once loaded, the new row is merged in.
        QCOMPARE(list.model().rowCount(), 4);

        f_->container->read(selectedSpacePathProvider.notifier()).setState(QStringList{"x"});
        scripted.setState(listing("e"));
        // Posted events are delivered here so the place change is seen before the new listing
        // arrives.
        QCoreApplication::sendPostedEvents();
        QVERIFY(f_->container->read(listViewEntriesProvider).isLoading());
        // The other place's single row replaces the old ones once it has loaded.
        QTRY_COMPARE(list.model().rowCount(), 1);
        QCOMPARE(list.content(), Content::rows);
    }

    void theStates_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("content");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("signed out")
            << "signed out" << int(Content::signIn)
            << QStringList{"Sign in to browse your assets",
                           "Sign in via the profile icon, or set a Tenant ID\nin Settings to "
                           "browse public projects anonymously."};
        QTest::newRow("loading") << "loading" << int(Content::loading) << QStringList{"Loading..."};
        QTest::newRow("project failed")
            << "failed" << int(Content::error)
            << QStringList{"Error loading content", "project list down"};
        QTest::newRow("empty root")
            << "empty" << int(Content::empty) << QStringList{"Select a project to browse"};
        QTest::newRow("empty space")
            << "empty space" << int(Content::empty) << QStringList{"Empty space"};
        QTest::newRow("rows") << "rows" << int(Content::rows) << QStringList{};
    }
    void theStates() {
        QFETCH(QString, state);
        QFETCH(int, content);
        QFETCH(QStringList, texts);
        using quovex::platform::state::AsyncValue;
        std::vector<quovex::platform::state::Override> overrides;
        if (state == "loading") {
            // The entries provider is pinned to loading, so the list never leaves the loading
            // state.
            overrides.push_back(listViewEntriesProvider.overrideWithValue(
                AsyncValue<QList<ListViewEntry>>::loading()));
        }
        if (state == "failed") {
            // The real listing, whose project failed.
            overrides.push_back(selectedProjectProvider.overrideWithValue(
                AsyncValue<std::optional<quovex::sdk::Project>>::error(
                    std::make_exception_ptr(std::runtime_error("project list down")))));
        }
        f_ = std::make_unique<quovex::test::ListFixture>(std::move(overrides),
                                                         state != "failed" && state != "loading");
        if (state == "signed out") {
            f_->container->read(quovex::test::mayBrowseListProvider.notifier()).setState(false);
        }
        if (state == "empty space") {
            f_->container->read(selectedSpacePathProvider.notifier()).setState(QStringList{"x"});
        }
        if (state == "rows") {
            f_->show(listing("a"));
        }
        MediaList& list = makeList();
        // Polled, because the content state follows the providers asynchronously.
        QTRY_COMPARE(int(list.content()), content);
        QCOMPARE(shownTexts(list), texts);
        // The tree is only visible when there are rows; each other state shows its own texts
        // instead.
        QCOMPARE(list.tree()->isVisible(), state == "rows");
    }

    // Arrow keys scroll; the rest goes on to the window.
    void arrowKeysOnlyScroll() {
        QString rows;
        for (int i = 0; i < 40; ++i) {
            rows += QStringLiteral(" r%1").arg(i);
        }
        // 40 rows, so the 300 px list can scroll.
        f_->show(listing(rows));
        MediaList& list = makeList(900, 300);
        list.tree()->setFocus();
        QTest::keyClick(list.tree(), Qt::Key_Down);
        // One Down press scrolls half a row (22 px) and selects nothing.
        QCOMPARE(list.tree()->verticalScrollBar()->value(), kRow / 2);
        QTest::keyClick(list.tree(), Qt::Key_Up);
        QCOMPARE(list.tree()->verticalScrollBar()->value(), 0);
        QVERIFY(!f_->selection().selectedItem());
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        // Space is not accepted by the tree, so it goes on to the window.
        QApplication::sendEvent(list.tree(), &space);
        QVERIFY(!space.isAccepted());
    }

    // The labels age while the list is shown: a repaint each minute.
    void datesRepaintEachMinute() {
        // Created two minutes before the fixture clock's now.
        f_->show(QList<ItemListEntry>{
            listItem("a", {.createdAt = DateTime::parse(u"2024-06-12T09:58:00Z")})});
        MediaList& list = makeList();
        QCOMPARE(list.rowTexts(0).at(3), "2m ago");
        PaintWatch watch(list.tree()->viewport());
        // Advancing the clock by a minute must cause exactly one repaint, which shows the label
        // one minute older.
        f_->clock.advance(std::chrono::seconds(60));
        processPendingEvents();
        QCOMPARE(watch.paints, 1);
        QCOMPARE(list.rowTexts(0).at(3), "3m ago");
    }

    void lightThemeChipAccents() {
        // Lightness × 0.74, then the text × 0.82 once more.
        const QColor amber = SPACE_COLOR;
        QCOMPARE(chipAccent(amber, true), amber);
        // In the light theme the lightness is scaled by 0.74 (within 0.005). The text accent is
        // scaled by 0.82 once more, 0.74 × 0.82 of the original.
        QVERIFY(std::abs(chipAccent(amber, false).lightnessF() - amber.lightnessF() * 0.74) <
                0.005);
        QVERIFY(std::abs(chipTextAccent(amber, false).lightnessF() -
                         amber.lightnessF() * 0.74 * 0.82) < 0.005);
        // A grey has no hue to turn, and a turn stays within 0..360.
        QCOMPARE(adjustedHsl(QColor(0x63, 0x6E, 0x72), -30, 1, 1).hslHueF() >= 0, true);
        // A pure grey comes back unchanged.
        QCOMPARE(adjustedHsl(QColor(128, 128, 128), -30, 1, 1), QColor(128, 128, 128));
    }

    void screenshots_data() { quovex::test::addThemeRows(); }
    void screenshots() {
        const bool dark = quovex::test::applyRowTheme();
        QList<ListViewEntry> entries{
            SpaceEntry{listSpace(
                "/demo/shots",
                {.username = "ada", .createdAt = DateTime::parse(u"2024-05-01T08:00:00Z")})},
            SpaceEntry{listSpace("/demo/textures", {.author = "Ben"})},
        };
        const QStringList kinds{"image", "video", "model", "lora", "workflow", "texture", "audio"};
        // Nine items of mixed kinds, created five days apart (86,400,000,000 µs is one day). Every
        // third item has an unknown revision count, odd items have three tags, and item 4 is
        // deprecated.
        for (int i = 0; i < 9; ++i) {
            entries.append(ItemEntry{
                listItem(QStringLiteral("asset_%1_with_a_long_name").arg(i),
                         {.kind = kinds.at(i % kinds.size()),
                          .username = "ada",
                          .createdAt = DateTime::parse(u"2024-06-12T07:00:00Z")
                                           .addMicroseconds(-qint64(i) * 86'400'000'000LL * 5),
                          .modifiedAt = DateTime::parse(u"2024-06-12T09:30:00Z"),
                          .revisionCount = i % 3 == 0 ? -1 : i,
                          .tags = i % 2 ? QStringList{"latest", "approved", "wip"} : QStringList{},
                          .deprecated = i == 4})});
        }
        f_->show(entries);
        MediaList& list = makeList(900, 560);
        // The click lands 10 px into row 3, so the screenshot shows a selected row.
        QTest::mouseClick(list.tree()->viewport(), Qt::LeftButton, {}, QPoint(300, 3 * kRow + 10));
        processPendingEvents();
        quovex::test::saveScreenshot(&list, dark ? "media_list_dark" : "media_list_light");
        // 560 px drops the date columns for the narrow screenshot.
        list.resize(560, 400);
        processPendingEvents();
        quovex::test::saveScreenshot(&list,
                                     dark ? "media_list_narrow_dark" : "media_list_narrow_light");
    }
};

QTEST_MAIN(MediaListTest)
#include "test_media_list.moc"
