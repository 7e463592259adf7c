#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "app/core/utils/growing_list.h"
#include "app/models/list_view_models.h"
#include "app/models/media_item.h"
#include "app/providers/quovex_artifact_data.h"

namespace quovex::app {

// From this many rows a dropped listing leaves enough free memory to be
// worth handing back.
inline constexpr qsizetype kRowsWorthHandingBack = 1000;
// From this many it would hold the UI thread for more than a frame (some
// 60 ms per 100,000 rows) to destroy.
inline constexpr qsizetype kRowsDestroyedInBackground = 20000;

// Lets go of a listing the window has dropped (the caller's own copies go
// with the call), once the views have let go of it too, and hands its free
// pages back on the thread that decodes large answers: left resident, they
// are where gRPC's read buffers for the next answer would settle. A very
// large one is also destroyed on that thread; the clients its records hold
// are let go of back on the calling thread, which made them. Destroying it
// there while this thread goes on allocating scatters what this thread
// allocates over its free pages, so smaller ones are destroyed here.
void releaseListing(GrowingList<QuovexArtifactData> rows, GrowingList<MediaItem> tiles);

// Let go of a list or table a provider or view has replaced. A large one is
// freed on the thread that decodes large answers, not in the UI thread's
// next frame: once the other copies on this thread (the provider's state and
// future, the views' rows) are gone, so that the freeing is not merely left
// to whichever of them goes last.
void releaseEntries(QList<ListViewEntry> entries);
void releaseEntries(QList<ItemListEntry> entries);
void releaseEntries(QHash<QString, ItemListEntry> entries);

namespace detail {
// Runs `free` on the decoder thread once `isLastHeld` says so, asking again
// at growing intervals for a few seconds; gives up after that.
void freeOnceLastHeld(std::function<bool()> isLastHeld, std::function<void()> free);
}  // namespace detail

// The same for any implicitly shared list or table of entries that hold no
// client.
template <class Entries>
void releaseWhenLastHeld(Entries entries) {
    if (entries.size() < kRowsWorthHandingBack) {
        return;
    }
    auto held = std::make_shared<Entries>(std::move(entries));
    detail::freeOnceLastHeld([held] { return held->isDetached(); }, [held] { *held = {}; });
}

}  // namespace quovex::app
