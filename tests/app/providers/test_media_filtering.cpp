/*
 * Tests how shown tiles and list entries are chosen from a listing by kind filters, date filters
 * relative to a fixed local time, and text chips. Tiles are built around a fixed local time, with
 * a name and an artifact name derived from each id. Results from filterMediaItems on the whole
 * listing serve as the reference: GrowingMediaFilter, as a listing grows and changes, must return
 * the very same records. KeptSearchTexts, which keeps the texts of large records across passes,
 * must always give the text of the record asked now. filterItemEntries is checked the same way for
 * list entries.
 */
#include <QtTest>

#include "app/providers/list_view_filters.h"
#include "app/providers/media_filtering.h"
#include "quovex.pb.h"

using namespace quovex::app;

namespace {

// Times are in microseconds, since they feed addMicroseconds: a second is 1,000,000 and a day is
// 86,400,000,000.
constexpr qint64 kSecond = 1000 * 1000;
constexpr qint64 kDay = 24 * 3600 * kSecond;

// 10:00 local time on a day without a clock change.
const DateTime kNow = DateTime::local(2024, 6, 12, 10, 0);
// Midnight of the same day as kNow, the start of "today".
const DateTime kMidnight = DateTime::local(2024, 6, 12);

// By default a tile has an empty but present metadata, no tags and kind "image". tile("a", "png")
// gets the name "name-a" and the artifact name "artifact-a".
MediaItem tile(const QString& id, const QString& type, DateTime date = kNow,
               std::optional<ItemMetadata> metadata = ItemMetadata(), QStringList tags = {},
               QString kind = "image") {
    return MediaItem(MediaItem::Fields{
        .id = id,
        .name = "name-" + id,
        .artifactName = "artifact-" + id,
        .type = type,
        .kind = kind,
        .tags = tags,
        .date = date,
        .thumbColor = tileColorForId(id, false),
        .metadata = std::move(metadata),
    });
}

// The date is counted from kMidnight. dated("x", -3 * kDay) falls at 00:00 on June 9.
MediaItem dated(const QString& id, qint64 microsFromMidnight) {
    return tile(id, "png", kMidnight.addMicroseconds(microsFromMidnight));
}

// An empty lora list becomes no loras at all rather than an empty list.
MediaItem prompted(const QString& id, const QString& prompt, QStringList loras = {}) {
    return tile(
        id, "png", kNow,
        ItemMetadata(ItemMetadata::Fields{
            .prompt = prompt, .loras = loras.isEmpty() ? std::nullopt : std::optional(loras)}));
}

// A load-more placeholder of kind "image" pointing at a fixed qref.
MediaItem loadMore(const QString& id) {
    return MediaItem::loadMoreSentinel(id, "image", "qref://p/s/x.image");
}

// Whether both lists hold the very same records in the same order.
bool sameRecords(const QList<MediaItem>& a, const QList<MediaItem>& b) {
    // Passing both ends also checks that the lengths match. Records are compared by shared
    // identity, not by equal fields.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const MediaItem& x, const MediaItem& y) { return x.isSharedWith(y); });
}

// Images, videos and items over the last day, with and without metadata,
// bundles and load-more tiles among them.
QList<MediaItem> mixedListing(int count) {
    // With i counting up: every i % 7 == 6 is a load-more tile, such as 6 or 13. i % 5 == 0 has no
    // metadata, odd i mention snow, and the types cycle mp4, png, item.
    const QStringList types{"mp4", "png", "item"};
    QList<MediaItem> tiles;
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(i);
        if (i % 7 == 6) {
            tiles.append(loadMore(id));
            continue;
        }
        const std::optional<ItemMetadata> metadata =
            i % 5 == 0 ? std::nullopt
                       : std::optional(ItemMetadata(ItemMetadata::Fields{
                             .prompt = i % 2 ? "a fox in the snow" : "a fox at dusk"}));
        // Dates step back by quarter days from 10:00. i % 4 == 2 is 12 hours back, at 22:00 the
        // day before, so only i % 4 of 0 or 1 count as today. Every i % 11 == 10 is a bundle.
        tiles.append(tile(id, types[i % 3], kNow.addMicroseconds(-(i % 4) * kDay / 4), metadata, {},
                          i % 11 == 10 ? "bundle" : "image"));
    }
    return tiles;
}

// A prompt long enough for its search text to be kept.
QString largePrompt(const QString& word) {
    // The word and a space are repeated kKeptFrom / 4 times. For a three-letter word, that makes
    // the text exactly kKeptFrom characters long.
    return (word + " ").repeated(KeptSearchTexts<QString, MediaItem>::kKeptFrom / 4);
}

// The prompt goes through a wire metadata record, the same way the list receives it from the
// service.
ItemListEntry listEntry(const QString& name, const QString& prompt) {
    quovex::ItemResponse record;
    auto* entry = record.add_metadata();
    entry->set_key("prompt");
    entry->set_value(prompt.toStdString());
    return ItemListEntry(ItemListEntry::Fields{
        .qref = "qref://p/s/" + name + ".image",
        .itemName = name,
        .metadata = quovex::sdk::MetadataMap::fromWire(record.metadata()),
    });
}

// The same entry made anew from the same texts, as the list makes it for
// every pass.
ItemListEntry remade(const ItemListEntry& entry) {
    // A new entry copied from the same qref, name and metadata, so it holds the same texts under
    // new objects.
    return ItemListEntry(ItemListEntry::Fields{
        .qref = entry.qref(), .itemName = entry.itemName(), .metadata = entry.metadata()});
}

QStringList namesOf(const QList<ItemListEntry>& entries) {
    QStringList names;
    for (const ItemListEntry& entry : entries) {
        names.append(entry.itemName());
    }
    return names;
}

template <typename Tiles>
QStringList idsOf(const Tiles& tiles) {
    QStringList ids;
    for (const MediaItem& t : tiles) {
        ids.append(t.id());
    }
    return ids;
}

}  // namespace

Q_DECLARE_METATYPE(quovex::app::MediaFilters)

class TestMediaFiltering : public QObject {
    Q_OBJECT

  private slots:
    void withoutFiltersAndChipsTheListingIsShownAsItIs() {
        const QList<MediaItem> tiles{tile("a", "png"), tile("b", "mp4", kNow, {}, {}, "bundle")};
        const QList<MediaItem> shown = filterMediaItems(tiles, {}, {}, kNow);
        // With no filter and no chip, the very same list storage comes back, not a copy.
        QCOMPARE(shown.constData(), tiles.constData());
    }

    void kindFilters_data() {
        QTest::addColumn<MediaFilters>("filters");
        QTest::addColumn<QStringList>("expected");
        // "MP4" in capitals counts as an image, and the load-more tile passes every filter. Only
        // the tile whose kind is "Bundle" is dropped.
        QTest::newRow("images") << MediaFilters{MediaFilterType::images}
                                << QStringList({"png", "item", "more", "MP4"});
        QTest::newRow("videos") << MediaFilters{MediaFilterType::videos}
                                << QStringList({"mp4", "more", "webm"});
        QTest::newRow("both") << MediaFilters{MediaFilterType::images, MediaFilterType::videos}
                              << QStringList({"png", "mp4", "item", "more", "MP4", "webm"});
    }
    void kindFilters() {
        QFETCH(MediaFilters, filters);
        QFETCH(QStringList, expected);
        // "MP4" in capitals is no video type; bundles go once any filter is on.
        const QList<MediaItem> tiles{tile("png", "png"),
                                     tile("mp4", "mp4"),
                                     tile("item", "item"),
                                     MediaItem::loadMoreSentinel("more", "bundle", "q"),
                                     tile("MP4", "MP4"),
                                     tile("webm", "webm"),
                                     tile("bundle", "png", kNow, {}, {}, "Bundle")};
        QCOMPARE(idsOf(filterMediaItems(tiles, filters, {}, kNow)), expected);
    }

    void dateFilters_data() {
        QTest::addColumn<MediaFilters>("filters");
        QTest::addColumn<QStringList>("expected");
        const MediaFilters today{MediaFilterType::today};
        const MediaFilters week{MediaFilterType::week};
        // "today" starts strictly after midnight: the tile exactly at midnight is out, and the one
        // a microsecond later is in.
        QTest::newRow("today") << today << QStringList({"just after midnight", "now"});
        // The week starts strictly after seven days before midnight. Seven days back is out, and a
        // microsecond later is in.
        QTest::newRow("week") << week
                              << QStringList({"midnight", "just after midnight", "now",
                                              "three days ago", "just inside the week"});
        // Two date filters together give their union, here the same as the week alone.
        QTest::newRow("today and week")
            << MediaFilters{MediaFilterType::today, MediaFilterType::week}
            << QStringList({"midnight", "just after midnight", "now", "three days ago",
                            "just inside the week"});
        // A date filter and a kind filter together must both hold.
        QTest::newRow("today and images")
            << MediaFilters{MediaFilterType::today, MediaFilterType::images}
            << QStringList({"just after midnight", "now"});
    }
    void dateFilters() {
        QFETCH(MediaFilters, filters);
        QFETCH(QStringList, expected);
        const QList<MediaItem> tiles{
            dated("midnight", 0),
            dated("just after midnight", 1),
            tile("now", "png", kNow),
            dated("three days ago", -3 * kDay),
            dated("week start", -7 * kDay),
            dated("just inside the week", -7 * kDay + 1),
            dated("a second before the week", -7 * kDay - kSecond),
        };
        QCOMPARE(idsOf(filterMediaItems(tiles, filters, {}, kNow)), expected);
    }

    void theDayIsTakenInLocalTime() {
        // The same instant given in UTC measures from the same local midnight.
        const QList<MediaItem> tiles{dated("midnight", 0), dated("after", 1)};
        // Passing the current time in UTC still measures the day from the local midnight.
        QCOMPARE(idsOf(filterMediaItems(tiles, {MediaFilterType::today}, {}, kNow.toUtc())),
                 QStringList({"after"}));
    }

    void chips_data() {
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("expected");
        // "CAT" matches both prompts with "cat" in them, whatever their case.
        QTest::newRow("capitals") << QStringList({"CAT"})
                                  << QStringList({"cat", "cat dog", "more"});
        QTest::newRow("two chips")
            << QStringList({"cat", "Dog"}) << QStringList({"cat dog", "more"});
        // The "bare" tile has the tag "hero" but no metadata. It still fails, so a tile without
        // metadata has no searchable text.
        QTest::newRow("a tag") << QStringList({"hero"}) << QStringList({"tagged", "more"});
        QTest::newRow("a lora") << QStringList({"pixelart"}) << QStringList({"lora", "more"});
        // Every tile with metadata matches "name-", because the name joins its search text.
        QTest::newRow("a name needs metadata")
            << QStringList({"name-"})
            << QStringList({"cat", "cat dog", "tagged", "lora", "umlaut", "more"});
        // The prompt "a cat" and the name "name-cat" sit next to each other in the search text, so
        // one chip can span both.
        QTest::newRow("across two texts")
            << QStringList({"a cat name-cat"}) << QStringList({"cat", "more"});
        QTest::newRow("no match") << QStringList({"zebra"}) << QStringList({"more"});
        // Lower-casing reaches beyond ASCII, so "über" finds "ÜBER".
        QTest::newRow("beyond ASCII") << QStringList({"über"}) << QStringList({"umlaut", "more"});
    }
    void chips() {
        QFETCH(QStringList, chips);
        QFETCH(QStringList, expected);
        const QList<MediaItem> tiles{
            prompted("cat", "A Cat"),
            prompted("cat dog", "a cat and a DOG"),
            tile("tagged", "png", kNow, ItemMetadata(), {"Hero"}),
            prompted("lora", "portrait", {"PixelArt"}),
            prompted("umlaut", "Straße ÜBER dem Fluss"),
            tile("bare", "png", kNow, std::nullopt, {"hero"}),
            loadMore("more"),
        };
        QCOMPARE(idsOf(filterMediaItems(tiles, {}, chips, kNow)), expected);
    }

    void theSearchTextHoldsEveryTextInItsOrder() {
        const MediaItem full = tile("id", "png", kNow,
                                    ItemMetadata(ItemMetadata::Fields{
                                        .prompt = "Sunset",
                                        .negativePrompt = "blur",
                                        .model = "SDXL",
                                        .loras = QStringList{"a", "b"},
                                        .seed = 42,
                                        .steps = 30,
                                        .cfg = 7.0,
                                        .sampler = "euler",
                                        .resolution = "1024x768",
                                    }),
                                    {"T1"});
        // All texts are lower-cased. The fields appear in a fixed order, with cfg as "7.0", then
        // the name, the artifact name, the tags and the loras. A second run of the metadata
        // follows, with loras joined by ", " and the sampler after cfg.
        QCOMPARE(tileSearchText(full),
                 "sunset blur sdxl euler 42 30 7.0 1024x768 name-id artifact-id t1 a b "
                 "sunset blur sdxl a, b 42 30 7.0 euler 1024x768");
        // A tile without metadata has an empty search text, even though it has a name.
        QCOMPARE(tileSearchText(tile("n", "png", kNow, std::nullopt)), QString());
    }

    // A listing filtered as it grows chunk by chunk shows, after every
    // chunk, the very records a filter of the whole listing shows, also
    // when something changes half-way.
    void growingListingMatchesAFilterFromScratch_data() {
        QTest::addColumn<QString>("halfWay");
        QTest::newRow("chunks only") << "";
        QTest::newRow("filters changed") << "filters";
        QTest::newRow("chip added") << "chip";
        QTest::newRow("filters and chips cleared") << "clear";
        QTest::newRow("earlier tile replaced") << "replace";
        QTest::newRow("earlier tile expanded into clips") << "expand";
        QTest::newRow("past midnight") << "midnight";
        QTest::newRow("listing restarted") << "restart";
    }
    void growingListingMatchesAFilterFromScratch() {
        QFETCH(QString, halfWay);
        // Eight steps of ten tiles publish the 80-tile listing, and any change is made at step
        // four.
        constexpr int kChunk = 10;
        QList<MediaItem> listing = mixedListing(80);
        MediaFilters filters{MediaFilterType::images, MediaFilterType::today};
        QStringList chips{"Fox"};
        DateTime now = kNow;
        GrowingMediaFilter growing;
        qsizetype published = 0;
        // Published as the listing is: grown chunk by chunk, and made anew
        // when a tile is replaced or the listing starts again.
        GrowingList<MediaItem> shown;
        for (int step = 1; step <= 8; ++step) {
            published += kChunk;
            if (step == 4) {
                if (halfWay == "filters") {
                    filters = {MediaFilterType::videos, MediaFilterType::week};
                } else if (halfWay == "chip") {
                    chips.append("snow");
                } else if (halfWay == "clear") {
                    filters = {};
                    chips = {};
                } else if (halfWay == "replace") {
                    // The same id, now a video: the images filter drops it.
                    listing[1] =
                        tile("1", "mp4", kNow,
                             ItemMetadata(ItemMetadata::Fields{.prompt = "a fox in the snow"}));
                    // The shown list is rebuilt at its current length, so it no longer shares
                    // storage with the earlier one.
                    shown = listing.mid(0, shown.size());
                } else if (halfWay == "expand") {
                    // A tile without metadata, hidden by the chip, becomes
                    // clips that match it, as the expansion publishes them.
                    const ItemMetadata fox(ItemMetadata::Fields{.prompt = "a fox in the snow"});
                    // Tile 0 becomes two clips, making the listing 81 long. One more tile is
                    // published so the chunk boundaries stay aligned.
                    listing.remove(0);
                    listing.insert(0, tile("0-b", "png", kNow, fox));
                    listing.insert(0, tile("0-a", "png", kNow, fox));
                    published += 1;
                    shown = listing.mid(0, shown.size() + 1);
                } else if (halfWay == "midnight") {
                    // A day later, every tile in the listing is older than the new "today".
                    now = kNow.addMicroseconds(kDay);
                } else if (halfWay == "restart") {
                    // A fresh listing restarts at one chunk, and the following steps grow it from
                    // there.
                    listing = mixedListing(80);
                    published = kChunk;
                    shown = {};
                }
            }
            // Appends the newly published slice, from the current length up to the published
            // count.
            shown = shown.appended(listing.mid(shown.size(), published - shown.size()));
            const QList<MediaItem> grown = growing.filter(shown, filters, chips, now).toList();
            const QList<MediaItem> scratch = filterMediaItems(shown.toList(), filters, chips, now);
            // Both results must hold the very same records in the same order, not merely equal
            // ones.
            QVERIFY2(sameRecords(grown, scratch),
                     qPrintable(QStringLiteral("step %1: %2 against %3")
                                    .arg(step)
                                    .arg(idsOf(grown).join(','), idsOf(scratch).join(','))));
        }
    }

    // A kept text serves its record only: written once per record while the
    // passes ask for it, written again for another record under the same
    // key, after a pass that did not ask for it, and every time when small.
    void keptTextsFollowTheirRecords() {
        // Traced: the first pass writes fox and small (2). The second reuses fox (still 2),
        // rewrites small because it is short (3), and rewrites for cat under fox's id (4). After a
        // pass that asked nothing, cat is written again (5).
        KeptSearchTexts<QString, MediaItem> texts;
        int written = 0;
        QString buffer;
        // Each text is written into one reused buffer and copied out before the next ask
        // overwrites it.
        auto ask = [&](const MediaItem& tile) {
            return texts
                .of(tile.id(), tile, buffer,
                    [&](QString& out) {
                        ++written;
                        out = tileSearchText(tile);
                    })
                .toString();
        };
        const MediaItem fox = prompted("1", largePrompt("Fox"));
        const MediaItem cat = prompted("1", largePrompt("Cat"));
        const MediaItem small = prompted("2", "a small fox");

        texts.startPass();
        QCOMPARE(ask(fox), tileSearchText(fox));
        QCOMPARE(ask(small), tileSearchText(small));
        texts.endPass();
        texts.startPass();
        QCOMPARE(ask(fox), tileSearchText(fox));
        QCOMPARE(written, 2);
        QCOMPARE(ask(small), tileSearchText(small));
        QCOMPARE(written, 3);
        QCOMPARE(ask(cat), tileSearchText(cat));
        QCOMPARE(written, 4);
        texts.endPass();
        texts.startPass();
        texts.endPass();
        texts.startPass();
        QCOMPARE(ask(cat), tileSearchText(cat));
        QCOMPARE(written, 5);
    }

    // Chips over tiles with large prompts find what each tile holds now,
    // through the growing filter as from scratch.
    void chipsOverLargePromptsFollowReplacedTiles() {
        QList<MediaItem> listing{prompted("1", largePrompt("Fox")),
                                 prompted("2", largePrompt("Owl"))};
        GrowingMediaFilter growing;
        // One filter object, asked with different chips in turn, keeps matching each tile's own
        // prompt.
        QCOMPARE(idsOf(growing.filter(listing, {}, {"fox"}, kNow)), QStringList({"1"}));
        QCOMPARE(idsOf(growing.filter(listing, {}, {"owl"}, kNow)), QStringList({"2"}));
        // The same id now holds a Fox prompt, and the growing filter must not answer from the text
        // kept for the Owl one.
        listing[1] = prompted("2", largePrompt("Fox"));
        QCOMPARE(idsOf(growing.filter(listing, {}, {"fox"}, kNow)), QStringList({"1", "2"}));
        QCOMPARE(idsOf(growing.filter(listing, {}, {"owl"}, kNow)), QStringList());
        QCOMPARE(idsOf(filterMediaItems(listing, {}, {"fox"}, kNow)), QStringList({"1", "2"}));
    }

    // The chips alone, asked of one tile through the grid's filter and its
    // kept texts, decide as filtering that tile from scratch does: before
    // and after a pass kept its text, and for a tile replaced under its id.
    void chipsAloneDecideAsTheFilterDoes() {
        const QList<MediaItem> tiles{prompted("1", largePrompt("Fox")),
                                     prompted("2", largePrompt("Owl")),
                                     prompted("small", "a small fox"),
                                     tile("bare", "png", kNow, std::nullopt),
                                     loadMore("more"),
                                     tile("bundle", "png", kNow, {}, {}, "bundle")};
        const QList<QStringList> chipSets{{"fox"}, {"FOX", "fox fox"}, {"owl"}, {"nothing"}};
        GrowingMediaFilter growing;
        // Returns the first tile and chip set that disagree, or an empty string if none do. A full
        // pass after each chip set lets the filter keep the texts that the next check reads.
        const auto decideAlike = [&](const QList<MediaItem>& listing) {
            for (const QStringList& chips : chipSets) {
                for (const MediaItem& t : listing) {
                    const bool expected = !filterMediaItems({t}, {}, chips, kNow).isEmpty();
                    if (growing.passesChips(t, chips) != expected) {
                        return t.id() + " with " + chips.join(',');
                    }
                }
                growing.filter(listing, {}, chips, kNow);
            }
            return QString();
        };
        QCOMPARE(decideAlike(tiles), QString());
        // The second run decides from the texts kept by the first.
        QCOMPARE(decideAlike(tiles), QString());
        QList<MediaItem> replaced = tiles;
        // Both ids swap their prompts, so any text kept under an id would give the wrong answer.
        replaced[0] = prompted("1", largePrompt("Owl"));
        replaced[1] = prompted("2", largePrompt("Fox"));
        QCOMPARE(decideAlike(replaced), QString());
        QVERIFY(!growing.passesChips(replaced[0], {"fox"}));
        QVERIFY(growing.passesChips(replaced[1], {"fox"}));
    }

    // The list's entries, made anew for every pass, find what each holds
    // now, also when an entry of the same qref comes with other texts.
    void listChipsOverLargePromptsFollowChangedEntries() {
        QList<ItemListEntry> entries{listEntry("one", largePrompt("Fox")),
                                     listEntry("two", largePrompt("Owl"))};
        QCOMPARE(namesOf(filterItemEntries(entries, {}, {"FOX"}, kNow)), QStringList({"one"}));
        // Remade entries with the same texts still match the owl prompt of "two".
        entries = {remade(entries[0]), remade(entries[1])};
        QCOMPARE(namesOf(filterItemEntries(entries, {}, {"owl"}, kNow)), QStringList({"two"}));
        // "one" keeps its qref but now holds an Owl prompt, so both entries match "owl" and
        // neither matches "fox".
        entries[0] = listEntry("one", largePrompt("Owl"));
        QCOMPARE(namesOf(filterItemEntries(entries, {}, {"owl"}, kNow)),
                 QStringList({"one", "two"}));
        QCOMPARE(namesOf(filterItemEntries(entries, {}, {}, kNow)), QStringList({"one", "two"}));
        QCOMPARE(namesOf(filterItemEntries(entries, {}, {"fox"}, kNow)), QStringList());
    }

    void loadMoreTilesPassEveryFilterAndChip() {
        // Thirty days on, with an image filter, today and an unmatched chip, only the load-more
        // tile survives.
        const QList<MediaItem> tiles{loadMore("more"), tile("old", "mp4", kNow)};
        const MediaFilters all{MediaFilterType::images, MediaFilterType::today};
        QCOMPARE(idsOf(filterMediaItems(tiles, all, {"nothing matches"},
                                        kNow.addMicroseconds(30 * kDay))),
                 QStringList({"more"}));
    }
};

QTEST_MAIN(TestMediaFiltering)
#include "test_media_filtering.moc"
