#include "app/providers/listing_release.h"

#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/async/event_loop.h"
#include "quovex/quovex_client.h"
#include "sdk/src/freed_memory.h"
#include "sdk/src/unary_call.h"

namespace quovex::app {

namespace {

using Clients = std::vector<std::shared_ptr<sdk::QuovexClient>>;

// Copies of the tasks below may live on either thread, so what must go on
// one thread sits in here and is cleared there, whoever holds the box.
struct Dropped {
    GrowingList<QuovexArtifactData> rows;
    GrowingList<MediaItem> tiles;
    Clients clients;
};

Clients clientsOf(const GrowingList<QuovexArtifactData>& rows) {
    Clients clients;
    auto keep = [&clients](const std::shared_ptr<sdk::QuovexClient>& client) {
        if (client && std::find(clients.begin(), clients.end(), client) == clients.end()) {
            clients.push_back(client);
        }
    };
    for (const QuovexArtifactData& row : rows) {
        keep(row.item().client());
        if (row.revision()) {
            keep(row.revision()->client());
        }
        if (row.artifact()) {
            keep(row.artifact()->client());
        }
    }
    return clients;
}

// The views' updates are queued by the microtasks that publish a change;
// `then` is queued after them.
void afterViewsLetGo(QObject* here, std::function<void()> then) {
    platform::scheduleMicrotask([here, then = std::move(then)] { platform::postTo(here, then); });
}

}  // namespace

void releaseListing(GrowingList<QuovexArtifactData> rows, GrowingList<MediaItem> tiles) {
    if (rows.size() < kRowsWorthHandingBack) {
        return;
    }
    QObject* const here = platform::currentThreadContext();
    if (rows.size() < kRowsDestroyedInBackground) {
        // Destroyed here, with these copies and then the views' own.
        afterViewsLetGo(here, [] { sdk::detail::returnFreedMemoryInBackground(); });
        return;
    }
    auto dropped = std::make_shared<Dropped>();
    dropped->clients = clientsOf(rows);
    dropped->rows = std::move(rows);
    dropped->tiles = std::move(tiles);
    afterViewsLetGo(here, [dropped, here] {
        sdk::detail::largeAnswerDecoder()->start([dropped, here] {
            dropped->rows = {};
            dropped->tiles = {};
            sdk::detail::returnFreedMemory();
            platform::postTo(here, [dropped] { dropped->clients.clear(); });
        });
    });
}

namespace {

// How long a replaced list waits for its other holders on this thread to let
// go of it; one still held then is left to its holder.
constexpr int kLongestWaitMs = 8000;

void askAgain(std::shared_ptr<std::function<bool()>> isLastHeld,
              std::shared_ptr<std::function<void()>> free, QObject* here, int waitedMs,
              int nextWaitMs) {
    if ((*isLastHeld)()) {
        sdk::detail::largeAnswerDecoder()->start([free] {
            (*free)();
            sdk::detail::returnFreedMemory();
        });
        return;
    }
    if (waitedMs >= kLongestWaitMs) {
        return;
    }
    QTimer::singleShot(nextWaitMs, here, [=] {
        askAgain(isLastHeld, free, here, waitedMs + nextWaitMs, nextWaitMs * 2);
    });
}

}  // namespace

void detail::freeOnceLastHeld(std::function<bool()> isLastHeld, std::function<void()> free) {
    auto last = std::make_shared<std::function<bool()>>(std::move(isLastHeld));
    auto freeing = std::make_shared<std::function<void()>>(std::move(free));
    QObject* const here = platform::currentThreadContext();
    afterViewsLetGo(here, [last, freeing, here] { askAgain(last, freeing, here, 0, 1); });
}

void releaseEntries(QList<ListViewEntry> entries) {
    releaseWhenLastHeld(std::move(entries));
}

void releaseEntries(QList<ItemListEntry> entries) {
    releaseWhenLastHeld(std::move(entries));
}

void releaseEntries(QHash<QString, ItemListEntry> entries) {
    releaseWhenLastHeld(std::move(entries));
}

}  // namespace quovex::app
