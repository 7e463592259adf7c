#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/utils/growing_list.h"
#include "app/models/media_item.h"
#include "app/providers/quovex_artifact_data.h"
#include "platform/async/shared_future.h"
#include "sdk/src/models/item.h"

namespace quovex::app {

// Rows and tiles of one chunk of a listing.
struct ListingChunk {
    QList<QuovexArtifactData> rows;
    QList<MediaItem> tiles;
    bool last = false;
};

// An answer turned into the listing's chunks on the decoder thread, ahead of
// the thread that publishes them: that thread only takes what is built, and
// is woken only when it has caught up. The answer is freed where it was
// decoded, never on the publishing thread.
class ListingFeed {
  public:
    // Starts converting at once; `earlier` are the rows listed before this
    // answer, whose items it does not repeat.
    static std::shared_ptr<ListingFeed> start(std::vector<sdk::Item> listed, QString projectName,
                                              bool includeDeprecated,
                                              GrowingList<QuovexArtifactData> earlier);
    ~ListingFeed();

    // The next chunk, on the thread that started the feed; the last one says so.
    QCoro::Task<ListingChunk> next();
    // Stops converting: what was built and what is left of the answer go on
    // the decoder thread.
    void cancel();

  private:
    struct Conversion;
    ListingFeed();
    static void produce(std::shared_ptr<ListingFeed> feed);
    // On the decoder thread once nothing more is built.
    void finish();

    std::unique_ptr<Conversion> conversion_;  // the decoder thread's alone
    QObject* home_ = nullptr;
    std::mutex mutex_;
    std::deque<ListingChunk> built_;
    std::optional<platform::Completer<void>> waiter_;
    std::exception_ptr failure_;
    bool wakePosted_ = false;
    bool cancelled_ = false;
};

}  // namespace quovex::app
