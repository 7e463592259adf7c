#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "app/providers/paged_items_provider.h"
#include "app/providers/search_providers.h"
#include "tests/support/await_task.h"
#include "tests/support/clip_listing.h"
#include "tests/support/fake_asset_service.h"

using namespace quovex::app;
using quovex::platform::state::ProviderSubscription;
using quovex::test::awaitTask;
using quovex::test::ClipListing;
using quovex::test::ClipTenant;
using quovex::test::waitUntil;
using Item = ClipTenant::ItemSpec;

namespace {

QString clipId(const std::string& item, int revision, const std::string& artifact) {
    return QString::fromStdString(ClipTenant::artifactQref(item, revision, artifact));
}

QString itemId(const std::string& name) {
    return QString::fromStdString(ClipTenant::itemQref(name));
}

// Item i: one clip; every fifth a second revision of two clips listed first;
// item 11 a revision of 35 clips, of which 30 are shown, and a load-more row
// for an older revision of one.
std::vector<Item> tenantItems(int count) {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) {
        Item item{.name = "pic" + std::to_string(i)};
        if (i == 11) {
            item.revisions = {ClipTenant::revision(2, 35), ClipTenant::revision(1, 1)};
        } else {
            if (i % 5 == 0) {
                item.revisions.push_back(ClipTenant::revision(2, 2));
            }
            item.revisions.push_back(ClipTenant::revision(1, 1));
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The clips that take item i's place, in the listing's order.
QStringList clipsOf(int i) {
    const std::string name = "pic" + std::to_string(i);
    QStringList ids;
    if (i == 11) {
        for (int a = 0; a < 30; ++a) {
            ids.append(clipId(name, 2, "r2-" + std::to_string(a) + ".png"));
        }
        return ids;
    }
    if (i % 5 == 0) {
        ids << clipId(name, 2, "r2-0.png") << clipId(name, 2, "r2-1.png");
    }
    ids << clipId(name, 1, "r1-0.png");
    return ids;
}

QStringList rowIds(const PagedItemsState& state) {
    QStringList ids;
    for (const QuovexArtifactData& row : state.items()) {
        ids.append(row.isLoadMore() ? QStringLiteral("more:") + row.item().qref().uri() : row.id());
    }
    return ids;
}

QStringList tileIds(const GrowingList<MediaItem>& tiles) {
    QStringList ids;
    for (const MediaItem& tile : tiles) {
        ids.append(tile.id());
    }
    return ids;
}

}  // namespace

// Expanding rows into their clips replaces each row in place, whether the
// row was asked for in view or hidden by the chips and expanded later, and
// however the answers were gathered into one new listing.
class TestExpansionPublishing : public QObject {
    Q_OBJECT

    std::unique_ptr<ClipListing> listing_;

    PagedItemsState state() { return listing_->state(); }
    // Each row's tile is at its index.
    void verifyTilesFollowRows() {
        const PagedItemsState now = state();
        QCOMPARE(now.mediaItems().size(), now.items().size());
        for (qsizetype i = 0; i < now.items().size(); ++i) {
            QCOMPARE(now.mediaItems()[i].id(), now.items()[i].id());
        }
    }
    QString loadMoreId() {
        for (const QuovexArtifactData& row : state().items()) {
            if (row.isLoadMore()) {
                return row.id();
            }
        }
        return {};
    }

  private slots:
    void init() { listing_ = std::make_unique<ClipListing>(); }
    void cleanup() { listing_.reset(); }

    void aRowsExpansionReplacesThatRowAlone_data() {
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("middle, end, start") << QList<int>{5, 14, 0};
        QTest::newRow("end, middle, start") << QList<int>{14, 5, 0};
        QTest::newRow("start, middle, end") << QList<int>{0, 5, 14};
        QTest::newRow("rows side by side") << QList<int>{6, 5, 7, 11};
    }
    void aRowsExpansionReplacesThatRowAlone() {
        QFETCH(QList<int>, order);
        constexpr int kCount = 15;
        listing_->start(tenantItems(kCount));
        QList<QStringList> rows;
        for (int i = 0; i < kCount; ++i) {
            rows.append({itemId("pic" + std::to_string(i))});
        }
        for (const int i : order) {
            awaitTask(listing_->notifier().fetchDetails(itemId("pic" + std::to_string(i))));
            rows[i] = clipsOf(i);
            if (i == 11) {
                rows[i].append(QStringLiteral("more:") + itemId("pic11"));
            }
            QStringList expected;
            for (const QStringList& shown : rows) {
                expected += shown;
            }
            QCOMPARE(rowIds(state()), expected);
            verifyTilesFollowRows();
        }
    }

    // The index that finds rows by id is made over the listing it searched:
    // a reload must leave that listing to the release, not keep it here
    // until the next expansion, when it would be freed on this thread.
    void aReloadLeavesNothingHoldingTheListingBefore() {
        listing_->start(tenantItems(15));
        awaitTask(listing_->notifier().fetchDetails(itemId("pic5")));
        const GrowingList<QuovexArtifactData> before = state().items();
        awaitTask(listing_->notifier().loadFirstPage());
        QVERIFY(!before.isSharedWith(state().items()));
        QVERIFY(waitUntil([&] { return before.isDetached(); }));
    }

    void aLoadMoreRowIsReplacedWhereItStands() {
        listing_->start(tenantItems(15));
        awaitTask(listing_->notifier().fetchDetails(itemId("pic11")));
        awaitTask(listing_->notifier().fetchDetails(itemId("pic5")));
        awaitTask(listing_->notifier().fetchDetails(loadMoreId()));
        QStringList expected;
        for (int i = 0; i < 15; ++i) {
            if (i == 5) {
                expected += clipsOf(5);
            } else if (i == 11) {
                expected += clipsOf(11);
                expected.append(clipId("pic11", 1, "r1-0.png"));
            } else {
                expected.append(itemId("pic" + std::to_string(i)));
            }
        }
        QCOMPARE(rowIds(state()), expected);
        verifyTilesFollowRows();
    }

    // More rows than one chunk; a chip that lets a few through, whose rows
    // the grid asks for while the hidden ones are expanded.
    void aChipOverRowsThatExpandLaterEndsWithEveryRowReplacedInPlace() {
        constexpr int kCount = 450;
        listing_->start(tenantItems(kCount));
        // The service's order, which the clips keep.
        const QStringList listed = rowIds(state());
        QCOMPARE(listed.size(), kCount);
        const ProviderSubscription shown =
            listing_->container->listen(quovexMediaItemsProvider, [](const auto&, const auto&) {});
        listing_->container->read(searchChipsProvider.notifier()).setState({"pic7"});
        // The rows it lets through (pic7, pic70 to pic79) are asked for as
        // the grid asks for its tiles.
        listing_->notifier().fetchDetails(itemId("pic7"));
        for (int i = 70; i < 80; ++i) {
            listing_->notifier().fetchDetails(itemId("pic" + std::to_string(i)));
        }
        QStringList expected;
        for (const QString& id : listed) {
            const int i =
                id.section(QStringLiteral("pic"), 1).section(QLatin1Char('.'), 0, 0).toInt();
            expected += clipsOf(i);
            if (i == 11) {
                expected.append(QStringLiteral("more:") + itemId("pic11"));
            }
        }
        QVERIFY(waitUntil(
            [&] {
                const PagedItemsState now = state();
                return now.pendingDetails() == 0 && rowIds(now).size() == expected.size();
            },
            std::chrono::seconds(60)));
        QVERIFY(waitUntil(
            [&] { return state().pendingDetails() == 0 && rowIds(state()) == expected; }));
        verifyTilesFollowRows();
        // The chip shows what it shows over the same rows expanded beforehand.
        const QStringList afterExpansion =
            tileIds(listing_->container->read(quovexMediaItemsProvider));
        listing_->container->read(searchChipsProvider.notifier()).setState({});
        QVERIFY(waitUntil([&] {
            return listing_->container->read(quovexMediaItemsProvider).size() == expected.size();
        }));
        listing_->container->read(searchChipsProvider.notifier()).setState({"pic7"});
        QVERIFY(waitUntil([&] {
            return tileIds(listing_->container->read(quovexMediaItemsProvider)) == afterExpansion;
        }));
        QVERIFY(!afterExpansion.isEmpty());
    }
};

QTEST_MAIN(TestExpansionPublishing)
#include "test_expansion_publishing.moc"
