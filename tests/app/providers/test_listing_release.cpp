#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

#include "app/providers/listing_release.h"
#include "platform/async/event_loop.h"
#include "quovex.pb.h"
#include "quovex/quovex_client.h"
#include "sdk/src/unary_call.h"
#include "tests/support/await_task.h"

using namespace quovex::app;
using namespace std::chrono_literals;
namespace sdk = quovex::sdk;

namespace {

// A client held only by the records made with it, which tells on which
// thread it was destroyed. Nothing listens on its port: it never calls.
struct WatchedClient {
    std::shared_ptr<std::atomic<QThread*>> destroyedOn =
        std::make_shared<std::atomic<QThread*>>(nullptr);
    std::shared_ptr<sdk::QuovexClient> client;

    WatchedClient() {
        auto seen = destroyedOn;
        client = std::shared_ptr<sdk::QuovexClient>(
            new sdk::QuovexClient(QStringLiteral("127.0.0.1"), 9, false),
            [seen](sdk::QuovexClient* object) {
                delete object;
                seen->store(QThread::currentThread());
            });
    }
};

// `count` rows of an item, its revision and an artifact, all bound to `client`.
QList<QuovexArtifactData> rowsOf(const std::shared_ptr<sdk::QuovexClient>& client, int count) {
    QList<QuovexArtifactData> rows;
    quovex::ItemResponse item;
    item.set_kind("image");
    item.set_author("Ada Lovelace");
    quovex::RevisionResponse revision;
    revision.set_number(1);
    quovex::ArtifactResponse artifact;
    artifact.set_name("main.png");
    for (int i = 0; i < count; ++i) {
        const std::string qref = "qref://demo/shots/sh" + std::to_string(i) + ".image";
        item.mutable_qref()->set_uri(qref);
        item.set_name("sh" + std::to_string(i));
        revision.mutable_qref()->set_uri(qref + "?r=1");
        revision.mutable_item_qref()->set_uri(qref);
        artifact.mutable_qref()->set_uri(qref + "?r=1&a=main.png");
        artifact.mutable_revision_qref()->set_uri(qref + "?r=1");
        rows.append(QuovexArtifactData(sdk::Item(item, client), sdk::Revision(revision, client),
                                       sdk::Artifact(artifact, client)));
    }
    return rows;
}

QList<MediaItem> tilesOf(const QList<QuovexArtifactData>& rows) {
    QList<MediaItem> tiles;
    for (const QuovexArtifactData& row : rows) {
        tiles.append(_mediaItemFromArtifactData(row));
    }
    return tiles;
}

// Entries sharing one mark, which tells on which thread the last of them,
// and so their list, was destroyed.
struct MarkedEntry {
    std::shared_ptr<const int> mark;
};

QList<MarkedEntry> markedEntries(const std::shared_ptr<std::atomic<QThread*>>& destroyedOn,
                                 int count) {
    const std::shared_ptr<const int> mark(new int(0), [destroyedOn](const int* object) {
        delete object;
        destroyedOn->store(QThread::currentThread());
    });
    return QList<MarkedEntry>(count, MarkedEntry{mark});
}

}  // namespace

class ListingReleaseTest : public QObject {
    Q_OBJECT

  private slots:
    // Whichever thread destroys a listing, the client its records hold last
    // goes on the thread that made it: its channel and relays belong there.
    void theClientGoesOnTheThreadThatMadeIt_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("destroyed in the background") << int(kRowsDestroyedInBackground);
        QTest::newRow("destroyed here, memory handed back") << int(kRowsWorthHandingBack);
        QTest::newRow("small") << 3;
    }
    void theClientGoesOnTheThreadThatMadeIt() {
        QFETCH(int, rows);
        WatchedClient watched;
        QList<QuovexArtifactData> listing = rowsOf(watched.client, rows);
        QList<MediaItem> tiles = tilesOf(listing);
        watched.client.reset();
        // The lists given are taken whole: none of their rows stays here.
        releaseListing(std::exchange(listing, {}), std::exchange(tiles, {}));
        QVERIFY(
            quovex::test::waitUntil([&] { return watched.destroyedOn->load() != nullptr; }, 10s));
        QCOMPARE(watched.destroyedOn->load(), QThread::currentThread());
    }

    // A large list let go of is destroyed off this thread even when another
    // copy here (a provider's state, a view's rows) goes after it.
    void replacedEntriesGoOffThisThread_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("heldHereLonger");
        QTest::addColumn<bool>("destroyedHere");
        QTest::newRow("let go of alone") << int(kRowsWorthHandingBack) << false << false;
        QTest::newRow("another copy here goes later") << 100'000 << true << false;
        QTest::newRow("small") << 3 << true << true;
    }
    void replacedEntriesGoOffThisThread() {
        QFETCH(int, rows);
        QFETCH(bool, heldHereLonger);
        QFETCH(bool, destroyedHere);
        auto destroyedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        QList<MarkedEntry> entries = markedEntries(destroyedOn, rows);
        QList<MarkedEntry> kept = heldHereLonger ? entries : QList<MarkedEntry>();
        releaseWhenLastHeld(std::exchange(entries, {}));
        if (heldHereLonger) {
            // Goes after the release has looked at the list and whatever it
            // started on the decoder thread has run.
            quovex::platform::processPendingEvents();
            sdk::detail::largeAnswerDecoder()->waitForDone();
            kept = {};
        }
        QVERIFY(quovex::test::waitUntil([&] { return destroyedOn->load() != nullptr; }, 10s));
        QCOMPARE(destroyedOn->load() == QThread::currentThread(), destroyedHere);
    }
};

QTEST_GUILESS_MAIN(ListingReleaseTest)
#include "test_listing_release.moc"
