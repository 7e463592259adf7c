#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "app/core/utils/growing_list.h"
#include "app/models/media_item.h"
#include "app/providers/quovex_artifact_data.h"

namespace quovex::app {

// The grid's listing: its rows and, at the same index, the tile of each row.
// Immutable; the notifier replaces it whole, and a state published a chunk
// later shares the rows of the one before.
class PagedItemsState {
  public:
    struct Fields {
        GrowingList<QuovexArtifactData> items;
        // Entry i is the tile of items[i]; both lists have the same length.
        GrowingList<MediaItem> mediaItems;
        bool isLoading = false;
        // Clip expansions queued or running, as last published.
        int pendingDetails = 0;
        // Further rows may be loaded by loadNextPage.
        bool hasMore = true;
        // Why the last load failed, until the next one starts: the views say
        // so instead of showing an empty listing.
        std::optional<QString> loadError;
        // Rows whose expansion failed, by id, and why: an item whose
        // revisions, or a revision row whose artifacts, could not be read.
        QHash<QString, QString> detailsFailures;
    };

    // What copyWith changes; an absent value keeps the field.
    struct Changes {
        std::optional<bool> hasMore;
        std::optional<bool> isLoading;
        std::optional<GrowingList<QuovexArtifactData>> items;
        std::optional<GrowingList<MediaItem>> mediaItems;
        std::optional<int> pendingDetails;
        std::optional<std::optional<QString>> loadError;
        std::optional<QHash<QString, QString>> detailsFailures;
    };

    // No rows, not loading, no expansion pending, more to load.
    PagedItemsState() = default;
    explicit PagedItemsState(Fields fields) : f_(std::move(fields)) {}

    const GrowingList<QuovexArtifactData>& items() const { return f_.items; }
    const GrowingList<MediaItem>& mediaItems() const { return f_.mediaItems; }
    bool isLoading() const { return f_.isLoading; }
    int pendingDetails() const { return f_.pendingDetails; }
    bool hasMore() const { return f_.hasMore; }
    const std::optional<QString>& loadError() const { return f_.loadError; }
    const QHash<QString, QString>& detailsFailures() const { return f_.detailsFailures; }

    PagedItemsState copyWith(Changes changes) const;

  private:
    Fields f_;
};

}  // namespace quovex::app
