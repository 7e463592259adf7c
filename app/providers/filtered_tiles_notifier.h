#pragma once

#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

#include <qcoro/qcorotask.h>

#include "app/core/utils/date_time.h"
#include "app/core/utils/growing_list.h"
#include "app/models/media_filter_type.h"
#include "app/models/media_item.h"
#include "app/providers/media_filtering.h"
#include "platform/state/state.h"

namespace quovex::app {

// The listing's tiles after the quick filters and the chips. Without chips
// they are filtered here at once. With chips they are filtered on the chip
// filter thread from the listing as it was when asked, and published here
// when done; meanwhile the tiles shown before stay. One pass runs at a time:
// what changed meanwhile is filtered next. A pass is given up, and its
// result never shown, when the chips or the quick filters changed or the
// listing was loaded anew since it was asked for; the result of a listing
// that has only grown or had rows expanded since is shown, as the listing
// was a moment ago, until the next pass.
class FilteredTilesNotifier : public platform::state::Notifier<GrowingList<MediaItem>> {
  public:
    FilteredTilesNotifier() = default;
    ~FilteredTilesNotifier() override;

    GrowingList<MediaItem> build() override;

  private:
    struct Asked {
        GrowingList<MediaItem> tiles;
        MediaFilters filters;
        QStringList chips;
        DateTime now;
        // The listing's load the tiles are of.
        int generation = 0;
    };
    static QCoro::Task<void> run(FilteredTilesNotifier& self, std::shared_ptr<bool> alive,
                                 std::shared_ptr<GrowingMediaFilter> filter, Asked asked,
                                 std::stop_token stop);
    void startPass();
    void finished(const Asked& asked, std::optional<GrowingList<MediaItem>> kept);
    // Whether what `asked` was filtered by is still the choice, for the same load.
    bool stillChosen(const Asked& asked) const;
    void forgetChipTexts();

    GrowingMediaFilter quick_;
    std::optional<Asked> wanted_;
    std::optional<Asked> running_;
    std::stop_source stop_;
    bool chipsWereOn_ = false;
    GrowingList<MediaItem> shown_;
    // Cleared when the notifier goes; a pass checks it when it is done.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quovex::app
