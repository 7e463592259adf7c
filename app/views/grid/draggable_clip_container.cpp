/*
 * Backs one grid tile: it keeps the item and its thumbnail, paints the tile, and handles taps,
 * drags and the context menu. build is called with fresh data on each rebuild and replaces the
 * thumbnail only when the picture's source changed. The thumbnail's changed signal is forwarded as
 * changed. Selection and listing state are read from providers through the container. Deprecate
 * and restore run as coroutines that may outlive the tile, so they copy what they need before
 * their first suspension.
 */
#include "app/views/grid/draggable_clip_container.h"

#include <QDrag>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include "app/providers/browser_provider.h"
#include "app/providers/client_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/floating_message.h"
#include "app/views/grid/clip_drag.h"
#include "app/views/grid/clip_menu.h"
#include "app/views/grid/clip_thumbnail.h"
#include "platform/async/error_text.h"
#include "platform/state/clock_provider.h"
#include "platform/state/state.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;

constexpr auto kAutoExpandDelay = 250ms;
// No automatic detail fetch starts while this many are already pending in view.
constexpr int kMaxPendingDetails = 12;
constexpr double kDragImageEdge = 100;
constexpr double kDraggedOpacity = 0.4;

// Qt names the Command key Control on macOS; the Control meant here is the key so labelled.
constexpr Qt::KeyboardModifier kControlKey =
#ifdef Q_OS_MACOS
    Qt::MetaModifier;
#else
    Qt::ControlModifier;
#endif

// Uses the revision's reference first, then the item's, skipping empty ones, and falls back to the
// id.
QString referenceOf(const MediaItem& item) {
    if (item.revisionQref() && !item.revisionQref()->isEmpty()) {
        return *item.revisionQref();
    }
    if (item.qref() && !item.qref()->isEmpty()) {
        return *item.qref();
    }
    return item.id();
}

}  // namespace

DraggableClipContainer::DraggableClipContainer(platform::state::ProviderContainer& container,
                                               QWidget* host, MediaItem item)
    : container_(container), host_(host), item_(std::move(item)) {}

DraggableClipContainer::~DraggableClipContainer() = default;

void DraggableClipContainer::build(MediaItem item, bool isSelected, std::function<void()> onTap,
                                   GrowingList<MediaItem> allItems) {
    // Only a change of thumbnail path, location or type can change which picture is requested.
    // Selection or tap changes keep the current thumbnail.
    const bool sameSource = item.thumbnailPath() == item_.thumbnailPath() &&
                            item.location() == item_.location() && item.type() == item_.type();
    item_ = std::move(item);
    isSelected_ = isSelected;
    onTap_ = std::move(onTap);
    allItems_ = std::move(allItems);
    if (!sameSource) {
        setDecodeSize(decodeSize_, true);
    }
    _scheduleAutoExpandIfNeeded();
}

void DraggableClipContainer::setDecodeSize(DecodeSize decodeSize, bool force) {
    // A repeated call with the same size does nothing once a thumbnail exists; force rebuilds
    // regardless.
    if (thumbnail_ && !force && decodeSize == decodeSize_) {
        return;
    }
    decodeSize_ = decodeSize;
    // The picture at the old size stays up until the new one is ready.
    delete previous_;
    previous_ = nullptr;
    // Only a thumbnail already showing a picture is kept as previous_, and never on a forced
    // rebuild. A forced rebuild comes from build when the source changed, so the old picture shows
    // something else.
    if (thumbnail_ && thumbnail_->state().kind == ClipThumbnailState::Kind::image && !force) {
        previous_ = thumbnail_;
    } else {
        delete thumbnail_;
    }
    // Parented to the tile, so it is freed with the tile if it is never replaced.
    thumbnail_ = new ClipThumbnail(item_, decodeSize_, ClipThumbnail::Purpose::tile, this);
    connect(thumbnail_, &ClipThumbnail::changed, this, [this] {
        // The old picture is dropped once the new thumbnail leaves its loading kinds, whether it
        // became a picture or a placeholder.
        if (previous_ && thumbnail_->state().kind != ClipThumbnailState::Kind::spinner &&
            thumbnail_->state().kind != ClipThumbnailState::Kind::empty &&
            thumbnail_->state().kind != ClipThumbnailState::Kind::videoSpinner) {
            delete previous_;
            previous_ = nullptr;
        }
        emit changed();
    });
}

ClipThumbnailState DraggableClipContainer::thumbnailState() const {
    ClipThumbnailState now = thumbnail_ ? thumbnail_->state() : ClipThumbnailState{};
    // While the new thumbnail is not yet a picture, the old one is shown instead.
    if (previous_ && now.kind != ClipThumbnailState::Kind::image) {
        return previous_->state();
    }
    return now;
}

QSet<QString> DraggableClipContainer::selectedIds() const {
    return container_.read(browserProvider).selectedItemIds();
}

bool DraggableClipContainer::drawnSelected() const {
    if (isLoadMoreSentinel()) {
        return false;
    }
    // The flag passed to build or membership in the provider's selection marks the tile as
    // selected. The load-more sentinel is never drawn selected.
    return isSelected_ || selectedIds().contains(item_.id());
}

int DraggableClipContainer::pendingInView() const {
    return container_.read(pagedItemsProvider.notifier()).pendingInView();
}

bool DraggableClipContainer::playbackActive() const {
    return container_.read(playbackModeActiveProvider);
}

void DraggableClipContainer::_scheduleAutoExpandIfNeeded() {
    // Only plain items without a revision and not bundles get an automatic detail fetch.
    if (item_.type() != QLatin1String("item") || !item_.revision().isEmpty() ||
        item_.kind().toLower() == QLatin1String("bundle")) {
        return;
    }
    if (playbackActive() || pendingInView() >= kMaxPendingDetails) {
        return;
    }
    // A timer already running for the same id is left alone, so repeated builds do not push the
    // fetch back.
    if (autoExpandTimer_.isActive() && autoExpandId_ == item_.id()) {
        return;
    }
    autoExpandTimer_.cancel();
    autoExpandId_ = item_.id();
    platform::Clock* clock = container_.read(platform::state::clockProvider);
    // The timer handle is a member: destroying the tile cancels it.
    autoExpandTimer_ = clock->singleShot(kAutoExpandDelay, [this] {
        // Playback and the pending limit are checked again when the timer fires, since either may
        // have changed within 250 ms.
        if (playbackActive() || pendingInView() >= kMaxPendingDetails || !autoExpandId_) {
            return;
        }
        container_.read(pagedItemsProvider.notifier()).fetchDetails(*autoExpandId_);
    });
}

void DraggableClipContainer::paint(QPainter& painter, const QRectF& rect,
                                   const QuovexColors& colors) const {
    const ClipTileOptions options{.isSelected = drawnSelected()};
    painter.save();
    // While its drag runs, the tile is drawn faded at the same place.
    if (dragging_) {
        painter.setOpacity(kDraggedOpacity);
    }
    paintClipTile(painter, layoutClipTile(item_, rect, options, colors), item_, options,
                  thumbnailState(), colors);
    painter.restore();
}

void DraggableClipContainer::tap(Qt::KeyboardModifiers modifiers) {
    if (isLoadMoreSentinel()) {
        return;
    }
    // Control toggles the selection. Any other tap calls onTap_ only if one was given.
    if (modifiers.testFlag(kControlKey)) {
        container_.read(browserProvider.notifier()).toggleItemSelection(item_);
    } else if (onTap_) {
        onTap_();
    }
}

// Follows the order of allItems_; selected ids not in that list are left out.
QList<MediaItem> DraggableClipContainer::_getSelectedItems() const {
    const QSet<QString> ids = selectedIds();
    QList<MediaItem> selected;
    for (const MediaItem& candidate : allItems_) {
        if (ids.contains(candidate.id())) {
            selected.append(candidate);
        }
    }
    return selected;
}

QList<MediaItem> DraggableClipContainer::dragPayload() const {
    const QSet<QString> ids = selectedIds();
    // A tile that is part of a multiple selection drags the whole selection. A tile outside it, or
    // a selection of one, drags only itself.
    if (ids.size() > 1 && ids.contains(item_.id())) {
        return _getSelectedItems();
    }
    return {item_};
}

int DraggableClipContainer::dragCount() const {
    const QSet<QString> ids = selectedIds();
    return ids.size() >= 2 && ids.contains(item_.id()) ? int(ids.size()) : 1;
}

QPixmap DraggableClipContainer::dragImage(double devicePixelRatio) const {
    // A fresh request at the drag size that lives only for this call, so its state is whatever it
    // reports at once.
    ClipThumbnail content(item_, gridDragDecodeSize(devicePixelRatio),
                          ClipThumbnail::Purpose::dragImage);
    ClipThumbnailState state = content.state();
    // A picture not decoded at the drag size yet: the tile's own one will do.
    if (state.kind != ClipThumbnailState::Kind::image &&
        thumbnailState().kind == ClipThumbnailState::Kind::image &&
        hasImageThumbnail(item_.thumbnailPath())) {
        state = thumbnailState();
    }
    return clipDragImage(item_, kDragImageEdge, dragCount(), state, devicePixelRatio);
}

void DraggableClipContainer::startDrag(QPointF grabOffset) {
    if (isLoadMoreSentinel() || !host_) {
        return;
    }
    // The drag is parented to the host, not the tile.
    auto* drag = new QDrag(host_);
    drag->setMimeData(mediaItemsMimeData(dragPayload(), host_));
    const double ratio = host_->devicePixelRatioF();
    drag->setPixmap(dragImage(ratio));
    // The tile is drawn at its own size; the image is 100 px, so the grab point scales.
    drag->setHotSpot(grabOffset.toPoint());
    // exec runs an event loop until the drop, during which the tile may be destroyed. The guard
    // keeps the reset from touching a deleted tile.
    QPointer<DraggableClipContainer> self(this);
    dragging_ = true;
    emit changed();
    // Copy and move are offered, with copy as the default action.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (self) {
        dragging_ = false;
        emit changed();
    }
}

QMenu* DraggableClipContainer::showContextMenu(QPoint globalPosition) {
    if (isLoadMoreSentinel() || !host_) {
        return nullptr;
    }
    const QSet<QString> ids = selectedIds();
    const bool multi = ids.contains(item_.id()) && ids.size() > 1;
    QList<MediaItem> targets;
    // For a multiple selection the targets come from the shown media items in their order;
    // otherwise the target is this item alone.
    if (multi) {
        const GrowingList<MediaItem> shown = container_.read(quovexMediaItemsProvider);
        for (const MediaItem& candidate : shown) {
            if (ids.contains(candidate.id())) {
                targets.append(candidate);
            }
        }
    } else {
        targets.append(item_);
    }
    const RestoreTargets restoring = restoreTargetsOf(targets);
    const bool someDeprecated = restoring.count() > 0;
    const bool someLive = std::any_of(targets.begin(), targets.end(),
                                      [](const MediaItem& t) { return !t.deprecated(); });

    // The menu deletes itself when closed, so the returned pointer is valid only until then.
    auto* menu = new QMenu(host_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (someDeprecated) {
        QAction* entry = menu->addAction(clipMenuIcon(QStringLiteral("restore_from_trash"), host_),
                                         multi ? QStringLiteral("Restore selection (un-deprecate)")
                                               : QStringLiteral("Restore (un-deprecate)"));
        entry->setData(QStringLiteral("restore"));
        // With the tile as context, these connections end when the tile is destroyed.
        connect(entry, &QAction::triggered, this,
                [this, restoring, multi] { restore(restoring, multi); });
    }
    if (someLive) {
        QAction* entry =
            menu->addAction(clipMenuIcon(QStringLiteral("delete_outline"), host_),
                            multi ? QStringLiteral("Move selection to trash (deprecate)")
                                  : QStringLiteral("Move to trash (deprecate)"));
        entry->setData(QStringLiteral("deprecate"));
        connect(entry, &QAction::triggered, this,
                [this, targets, multi] { deprecate(targets, multi); });
    }
    if (someDeprecated || someLive) {
        menu->addSeparator();
    }
    addClipCopyEntries(*menu, host_, item_);
    menu->popup(globalPosition);
    return menu;
}

// What makes each deprecated target look so, as the header's restore finds it:
// the tile's row in the listing tells whether its item, revision or artifact is
// deprecated.
RestoreTargets DraggableClipContainer::restoreTargetsOf(const QList<MediaItem>& targets) const {
    const PagedItemsState listing = container_.read(pagedItemsProvider);
    const auto& rows = listing.items();
    const auto& tiles = listing.mediaItems();
    // One pass over the listing for the few targets, nothing indexed.
    QHash<QString, qsizetype> positions;
    for (const MediaItem& target : targets) {
        positions.insert(target.id(), -1);
    }
    // The scan stops once every target is found. If an id appears twice in the listing, only its
    // first position counts.
    qsizetype unfound = positions.size();
    for (qsizetype i = 0; i < tiles.size() && unfound > 0; ++i) {
        const auto found = positions.find(tiles[i].id());
        if (found != positions.end() && *found < 0) {
            *found = i;
            --unfound;
        }
    }
    RestoreTargets restoring;
    for (const MediaItem& target : targets) {
        const qsizetype at = positions.value(target.id(), -1);
        // A target missing from the listing, or placed past the end of the rows, is added with no
        // row.
        restoring.add(target, at >= 0 && at < rows.size() ? &rows[at] : nullptr);
    }
    return restoring;
}

// The item first: its revisions are shown again only with it. A failure
// leaves the calls made so far done, and the selection and listing alone.
QCoro::Task<void> DraggableClipContainer::restore(RestoreTargets targets, bool multi) {
    // The tile and host are held guarded, and the container by reference, before the first
    // co_await. The tile can be destroyed while the calls run.
    QPointer<DraggableClipContainer> self(this);
    platform::state::ProviderContainer& container = container_;
    QPointer<QWidget> host = host_;
    try {
        std::shared_ptr<sdk::QuovexClient> client =
            co_await container.read(quovexClientProvider.future());
        if (!client) {
            throw std::runtime_error("Client unavailable");
        }
        // Items go first, then revisions, then artifacts, and each call waits for the previous
        // one.
        for (const QStringList* list :
             {&targets.items(), &targets.revisions(), &targets.artifacts()}) {
            for (const QString& qref : *list) {
                co_await client->setDeprecated(qref, false);
            }
        }
        if (multi) {
            // Both the selection clear and the refresh go through the container, so they happen
            // even when the tile is gone. Only the message needs the tile.
            container.read(browserProvider.notifier()).clearSelection();
        }
        // The refresh counter is raised by one to signal that the listing should refresh.
        container.read(quovexRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
        if (self) {
            showFloatingMessage(host, QStringLiteral("Restored ") + targets.describe(), 2s);
        }
    } catch (...) {
        // The error is turned into text and shown for three seconds, longer than a success
        // message.
        const QString reason = platform::errorText(std::current_exception());
        if (self) {
            showFloatingMessage(host, QStringLiteral("Failed to restore: ") + reason, 3s);
        }
    }
}

QCoro::Task<void> DraggableClipContainer::deprecate(QList<MediaItem> targets, bool multi) {
    QPointer<DraggableClipContainer> self(this);
    platform::state::ProviderContainer& container = container_;
    QPointer<QWidget> host = host_;
    int changed = 0;
    try {
        std::shared_ptr<sdk::QuovexClient> client =
            co_await container.read(quovexClientProvider.future());
        if (!client) {
            throw std::runtime_error("Client unavailable");
        }
        for (const MediaItem& target : targets) {
            // Targets already deprecated are skipped and not counted. With two targets of which
            // one is already deprecated, changed ends at 1 and the singular message is shown.
            if (target.deprecated()) {
                continue;
            }
            co_await client->setDeprecated(referenceOf(target), true);
            ++changed;
        }
        if (multi) {
            container.read(browserProvider.notifier()).clearSelection();
        }
        container.read(quovexRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
        if (self) {
            showFloatingMessage(
                host,
                changed == 1 ? QStringLiteral("Moved to trash (deprecated)")
                             : QStringLiteral("Moved %1 items to trash (deprecated)").arg(changed),
                2s);
        }
    } catch (...) {
        const QString reason = platform::errorText(std::current_exception());
        if (self) {
            showFloatingMessage(host, QStringLiteral("Failed to deprecate: ") + reason, 3s);
        }
    }
}

}  // namespace quovex::app
