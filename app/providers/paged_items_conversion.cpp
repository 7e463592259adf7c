/*
 * Turns a listing answer into chunks of rows and tiles on the large-answer decoder thread while
 * the thread that started the feed takes them. start stores the answer in a Conversion, records
 * the calling thread as home and queues produce; each produce job builds up to CHUNKS_PER_JOB
 * chunks, pushes them to built_ under the mutex, posts a wake to home when next() is waiting, and
 * queues itself again until the last chunk, a failure or a cancel. next() on home pops a chunk,
 * rethrows the failure, or parks a completer and waits. finish frees the rest of the answer on the
 * decoder thread and sends the clients its items held home to be let go of there.
 */
#include "app/providers/paged_items_conversion.h"

#include <QSet>

#include <algorithm>
#include <numeric>
#include <utility>

#include "app/core/utils/date_time.h"
#include "platform/async/event_loop.h"
#include "quovex/quovex_client.h"
#include "sdk/src/unary_call.h"

namespace quovex::app {

namespace {

using sdk::Item;
using sdk::QuovexClient;

// Rows per chunk; skipped items do not count toward it.
constexpr qsizetype CHUNK_SIZE = 200;
// Answers longer than this keep the service's order instead of being sorted newest first.
constexpr std::size_t MOST_ITEMS_SORTED = 2500;
// Chunks built per job: the decoder thread stays free for other answers
// between them.
constexpr int CHUNKS_PER_JOB = 8;

qint64 creationMs(const Item& item) {
    // An item without a time, or with one that does not parse, gets 0 and so sorts after every
    // readable time.
    if (!item.createdAt()) {
        return 0;
    }
    const std::optional<DateTime> parsed = DateTime::tryParse(*item.createdAt());
    return parsed ? parsed->millisecondsSinceEpoch() : 0;
}

// Positions of `items`, newest first (items without a readable time last).
std::vector<std::size_t> newestFirst(const std::vector<Item>& items) {
    // Each time is parsed once here rather than in every comparison of the sort.
    std::vector<qint64> keys;
    keys.reserve(items.size());
    for (const Item& item : items) {
        keys.push_back(creationMs(item));
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so items with equal times, all the unreadable ones among them, keep the service's
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
    return order;
}

}  // namespace

// The conversion state, touched only on the decoder thread: `order` holds positions into `listed`,
// `next` is the cursor into `order`, and `seen` holds the qref URIs already given out or listed
// before this answer.
struct ListingFeed::Conversion {
    std::vector<Item> listed;
    QString projectName;
    bool includeDeprecated = false;
    GrowingList<QuovexArtifactData> earlier;
    std::vector<std::size_t> order;
    std::size_t next = 0;
    QSet<QString> seen;
    bool started = false;

    // Run lazily by the first nextChunk, so the filtering and sorting cost the decoder thread, not
    // the caller of start.
    void start() {
        started = true;
        // Items of other projects, and deprecated ones unless included, are dropped before
        // ordering.
        std::erase_if(listed, [this](const Item& item) {
            return item.projectName() != projectName || (!includeDeprecated && item.deprecated());
        });
        if (listed.size() <= MOST_ITEMS_SORTED) {
            order = newestFirst(listed);
        } else {
            order.resize(listed.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
        }
        // The earlier rows' qrefs seed `seen`, so an item already listed is not repeated; the
        // earlier list is then let go of.
        for (const QuovexArtifactData& row : earlier) {
            seen.insert(row.item().qref().uri());
        }
        earlier = {};
    }

    ListingChunk nextChunk() {
        if (!started) {
            start();
        }
        ListingChunk chunk;
        chunk.rows.reserve(CHUNK_SIZE);
        chunk.tiles.reserve(CHUNK_SIZE);
        // The limit counts rows made, not items looked at: bundles and repeated qrefs are skipped
        // without using a place.
        for (; next < order.size() && chunk.rows.size() < CHUNK_SIZE; ++next) {
            const Item& item = listed[order[next]];
            if (item.kind().toLower() == QLatin1String("bundle")) {
                continue;
            }
            const QString qref = item.qref().uri();
            if (seen.contains(qref)) {
                continue;
            }
            seen.insert(qref);
            QuovexArtifactData row(item);
            chunk.tiles.append(_mediaItemFromArtifactData(row));
            chunk.rows.append(std::move(row));
        }
        // The last chunk is flagged once the cursor reaches the end; it may hold fewer than
        // CHUNK_SIZE rows, or none.
        chunk.last = next >= order.size();
        return chunk;
    }

    // Lets go of what is left of the answer; gives the clients its records
    // held, to be let go of where they were made.
    std::vector<std::shared_ptr<QuovexClient>> finish() {
        std::vector<std::shared_ptr<QuovexClient>> clients;
        for (const Item& item : listed) {
            // Only a run of items with the same client collapses to one entry; a client that
            // reappears after another is listed again.
            if (item.client() && (clients.empty() || clients.back() != item.client())) {
                clients.push_back(item.client());
            }
        }
        // The answer's items are released here, on the decoder thread.
        listed = {};
        order = {};
        seen = {};
        earlier = {};
        return clients;
    }
};

ListingFeed::ListingFeed() : conversion_(std::make_unique<Conversion>()) {}

ListingFeed::~ListingFeed() = default;

std::shared_ptr<ListingFeed> ListingFeed::start(std::vector<Item> listed, QString projectName,
                                                bool includeDeprecated,
                                                GrowingList<QuovexArtifactData> earlier) {
    // Built with new because the constructor is private to ListingFeed.
    std::shared_ptr<ListingFeed> feed(new ListingFeed());
    feed->home_ = platform::currentThreadContext();
    feed->conversion_->listed = std::move(listed);
    feed->conversion_->projectName = std::move(projectName);
    feed->conversion_->includeDeprecated = includeDeprecated;
    feed->conversion_->earlier = std::move(earlier);
    // The job holds the feed by shared pointer, so the feed outlives every queued job.
    sdk::detail::largeAnswerDecoder()->start([feed] { produce(feed); });
    return feed;
}

void ListingFeed::produce(std::shared_ptr<ListingFeed> feed) {
    // At most CHUNKS_PER_JOB chunks per job; then the job is queued anew so other work on the
    // decoder thread can run between.
    for (int k = 0; k < CHUNKS_PER_JOB; ++k) {
        {
            const std::lock_guard lock(feed->mutex_);
            // Checked before each chunk so a cancel stops the work within one chunk.
            if (feed->cancelled_) {
                break;
            }
        }
        ListingChunk chunk;
        std::exception_ptr failure;
        try {
            chunk = feed->conversion_->nextChunk();
        } catch (...) {
            failure = std::current_exception();
        }
        // A failure ends the production like a last chunk; the failed chunk itself is never
        // queued.
        const bool last = chunk.last || failure;
        bool wake = false;
        {
            const std::lock_guard lock(feed->mutex_);
            // Cleared on success, so failure_ only holds the failure of the chunk just tried.
            feed->failure_ = failure;
            if (!failure) {
                feed->built_.push_back(std::move(chunk));
            }
            // A wake is posted only when next() waits, and only one at a time: wakePosted_ stays
            // true until home has run the wake.
            wake = feed->waiter_ && !std::exchange(feed->wakePosted_, true);
        }
        if (wake) {
            // The waiter stays with the feed: a wake dropped at exit leaves it be.
            platform::postTo(feed->home_, [weak = std::weak_ptr<ListingFeed>(feed)] {
                // A feed already gone means nobody waits, and the wake does nothing.
                if (const std::shared_ptr<ListingFeed> waiting = weak.lock()) {
                    std::optional<platform::Completer<void>> waiter;
                    {
                        const std::lock_guard lock(waiting->mutex_);
                        // Taken out under the lock but completed outside it, since the resumed
                        // next() takes the same mutex.
                        waiter = std::exchange(waiting->waiter_, std::nullopt);
                        waiting->wakePosted_ = false;
                    }
                    if (waiter) {
                        waiter->complete();
                    }
                }
            });
        }
        if (last) {
            feed->finish();
            return;
        }
    }
    // Reached after a full job; a cancel seen now finishes the feed instead of queuing another
    // job.
    bool cancelled = false;
    {
        const std::lock_guard lock(feed->mutex_);
        cancelled = feed->cancelled_;
    }
    if (cancelled) {
        feed->finish();
        return;
    }
    sdk::detail::largeAnswerDecoder()->start([feed] { produce(feed); });
}

void ListingFeed::finish() {
    auto clients =
        std::make_shared<std::vector<std::shared_ptr<QuovexClient>>>(conversion_->finish());
    // The clients are handed to home in a posted job and released there.
    platform::postTo(home_, [clients] { clients->clear(); });
    // Declared before the lock guard, so the dropped chunks are destroyed after the mutex is
    // released, still on the decoder thread.
    std::deque<ListingChunk> dropped;
    const std::lock_guard lock(mutex_);
    if (cancelled_) {
        dropped = std::exchange(built_, {});
    }
}

QCoro::Task<ListingChunk> ListingFeed::next() {
    for (;;) {
        // The future is taken under the same lock as the check, so a chunk pushed after the check
        // completes this waiter rather than being missed.
        platform::SharedFuture<void> ready;
        {
            const std::lock_guard lock(mutex_);
            if (!built_.empty()) {
                ListingChunk chunk = std::move(built_.front());
                built_.pop_front();
                co_return chunk;
            }
            // Built chunks come first: chunks finished before the failure are still handed out,
            // and only then is the failure rethrown, on this and every later call.
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            platform::Completer<void> waiter;
            ready = waiter.future();
            waiter_ = std::move(waiter);
        }
        // Woken only after a push or a failure; the loop looks again because the wake carries no
        // chunk of its own.
        co_await ready;
    }
}

void ListingFeed::cancel() {
    // The dropped chunks are handed to the decoder thread so their memory is freed there, not on
    // the caller's thread.
    auto dropped = std::make_shared<std::deque<ListingChunk>>();
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        *dropped = std::exchange(built_, {});
    }
    if (!dropped->empty()) {
        sdk::detail::largeAnswerDecoder()->start([dropped] { dropped->clear(); });
    }
}

}  // namespace quovex::app
