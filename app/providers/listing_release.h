#pragma once

#include <QList>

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

// Lets go of rows the list view has replaced: a large list of them is freed
// on the thread that decodes large answers, not in the UI thread's next frame.
void releaseEntries(QList<ListViewEntry> entries);

// Lets go of the items the list's provider has replaced, once the provider
// has let go of them too: freed on the thread that decodes large answers when
// nothing else holds the list by then, else by its last holder.
void releaseItemEntries(QList<ItemListEntry> entries);

}  // namespace quovex::app
