/*
 * Builds the header's action widgets: refresh, restore and delete of the selection, the grid/list
 * toggle, the zoom slider, and the settings and account buttons. The buttons hand a build method
 * to a platform::state::Consumer and set their visibility, enablement, icon and tooltip from the
 * provider values read through ref.watch. A click reads the container again, shows a confirmation
 * dialog, calls the service client through static coroutines and then bumps the refresh trigger
 * and shows a floating message. The coroutines hold a QPointer to the button, and running_ blocks
 * a second run until finished resets it. The toggle and slider report the user's choice to
 * browserProvider through callbacks, and setViewToggleValue and setZoomSliderValue push the state
 * back into them.
 */
#include "app/views/header/header_actions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/providers/browser_provider.h"
#include "app/providers/client_provider.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/providers/paged_items_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/settings_provider.h"
#include "app/theme/appearance_watch.h"
#include "app/theme/material_icons.h"
#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/floating_message.h"
#include "app/views/common/spinner.h"
#include "app/views/grid/restore_targets.h"
#include "app/views/grid/tile_id_index.h"
#include "app/views/header/account_button.h"
#include "app/views/settings/settings_dialog.h"
#include "platform/async/error_text.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

using platform::state::ProviderContainer;
using platform::state::WidgetRef;

namespace {

// Side of every header icon button in pixels; the hover circle and the centred spinner are both
// derived from it.
constexpr int BUTTON_SIZE = 36;
constexpr double ICON_PX = 22;
constexpr int SPINNER_SIZE = 18;
constexpr int SEGMENT_WIDTH = 36;
constexpr int SEGMENT_HEIGHT = 32;
constexpr int SLIDER_WIDTH = 100;
// The slider runs over the integers 0..20, so one step is 0.05 of the zoom value passed to
// setGridZoom.
constexpr int ZOOM_STEPS = 20;
constexpr double BODY_PX = 14;
constexpr double SUBTITLE_PX = 12;
// Width a name may take in a dialog's body before it is elided.
constexpr int NAME_MAX_PX = 900;
// How long success messages stay up; failure messages pass no duration.
constexpr std::chrono::milliseconds SUCCESS_DURATION{3000};

// Returns the suffix for "revision%2" style texts: n = 1 gives an empty string, any other count
// (including 0) gives "s", so 3 reads "3 revisions".
QString plural(int n) {
    return n == 1 ? QString() : QStringLiteral("s");
}

// A round icon button of the header; never takes the keyboard focus, so
// the window's shortcuts keep working after a press.
class HeaderIconButton : public QAbstractButton {
  public:
    // spinner_ is created by its member initializer, which runs before this body, so it can be
    // positioned here; it starts hidden, which also means isBusy starts false.
    explicit HeaderIconButton(const QString& icon, QWidget* parent = nullptr)
        : QAbstractButton(parent), icon_(icon) {
        setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Centres the spinner: (36 - 18) / 2 = 9, so it sits at (9, 9).
        spinner_->move((BUTTON_SIZE - SPINNER_SIZE) / 2, (BUTTON_SIZE - SPINNER_SIZE) / 2);
        spinner_->hide();
    }

    // A nullopt color means the theme's textSecondary is looked up at paint time, so the icon
    // follows theme changes; a set color stays fixed.
    void setIcon(const QString& icon, std::optional<QColor> color = std::nullopt) {
        icon_ = icon;
        color_ = color;
        update();
    }
    QString iconName() const { return icon_; }
    // The busy state is the spinner's visibility itself, with no separate flag; Qt's isVisible is
    // also false while the button is hidden, so a hidden button reports not busy.
    void setBusy(bool busy) {
        spinner_->setVisible(busy);
        update();
    }
    bool isBusy() const { return spinner_->isVisible(); }

  protected:
    // Paints a hover circle inset by one pixel, then the icon, unless the spinner is showing, in
    // which case only the spinner is seen.
    void paintEvent(QPaintEvent*) override {
        const QuovexColors& c = QuovexTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && underMouse()) {
            QPainterPath round;
            round.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            painter.fillPath(round, c.surfaceAlt1);
        }
        if (isBusy()) {
            return;
        }
        QColor color = color_.value_or(c.textSecondary);
        // Disabled wins over any color passed to setIcon.
        if (!isEnabled()) {
            color = c.textDisabled;
        }
        drawMaterialIcon(painter, rect(), icon_, color, ICON_PX);
    }

  private:
    QString icon_;
    std::optional<QColor> color_;
    Spinner* spinner_ = new Spinner(SPINNER_SIZE, this);
};

class RefreshButton : public HeaderIconButton {
  public:
    explicit RefreshButton(ProviderContainer& container, QWidget* parent)
        : HeaderIconButton(QStringLiteral("refresh"), parent),
          consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
        setObjectName(QStringLiteral("refreshButton"));
        connect(this, &QAbstractButton::clicked, this, [this] {
            // Only the value change of the trigger matters, so each click adds one, the same bump
            // incrementRefresh makes.
            consumer_.ref().read(quovexRefreshTriggerProvider.notifier()).update([](int n) {
                return n + 1;
            });
        });
    }

  private:
    void build(WidgetRef& ref) {
        // Busy covers both a page load and outstanding detail fetches, but only the page load
        // disables the button. Example: loading false and pendingDetails 2 gives the spinner and
        // "Loading…", while a click still bumps the trigger.
        const bool loading = ref.watch(pagedItemsProvider.select(&PagedItemsState::isLoading));
        const int pending = ref.watch(pagedItemsProvider.select(&PagedItemsState::pendingDetails));
        const bool busy = loading || pending > 0;
        setBusy(busy);
        setToolTip(busy ? QStringLiteral("Loading\u2026") : QStringLiteral("Refresh"));
        setEnabled(!loading);
    }

    platform::state::Consumer consumer_;
};

// --- Dialogs ---------------------------------------------------------------

QLabel* bodyLabel(const QString& text, QWidget* parent) {
    // Plain text keeps names holding '<' or '&' from being read as rich text; the color is taken
    // from parent's theme when the label is made.
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(scaledFont(BODY_PX));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QuovexTheme::of(parent).textSecondary);
    label->setPalette(palette);
    label->setText(text);
    return label;
}

// Middle elision keeps the start and end of a long name, cut to 900 pixels at the 14 px body font.
QString shownName(const QString& name) {
    return QFontMetrics(scaledFont(BODY_PX)).elidedText(name, Qt::ElideMiddle, NAME_MAX_PX);
}

// Opens `frame` with the focus on `cancel` and waits for its value.
QCoro::Task<std::optional<QVariant>> openConfirmation(QWidget* anchor, DialogFrame* frame,
                                                      QPushButton* cancel) {
    // With cancel as focus proxy, focus given to the frame lands on Cancel, so a stray Enter falls
    // on the harmless choice.
    frame->setFocusProxy(cancel);
    WindowOverlay* overlay = showDialogNow(anchor, frame, {});
    // No overlay means no dialog was shown; nullopt is treated by both callers exactly like a
    // cancel.
    if (!overlay) {
        co_return std::nullopt;
    }
    cancel->setFocus(Qt::OtherFocusReason);
    // Suspends until the overlay yields a value; an empty value comes back as nullopt too.
    const platform::SharedFuture<std::optional<QVariant>> result = overlay->result();
    co_return co_await result;
}

enum class Removal { deprecate, hardDelete };

// "Cancel", then "Deprecate" or, with the box ticked, "Delete" in red.
QCoro::Task<std::optional<Removal>> confirmRemoval(QWidget* anchor, QString title, QString body,
                                                   QString hardSubtitle) {
    // The frame's result is 0 for Cancel, 1 for Deprecate and 2 for Delete; only 1 and 2 become a
    // Removal.
    auto* frame = new DialogFrame(title);
    frame->setObjectName(QStringLiteral("removeDialog"));
    auto* content = new QWidget(frame);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(bodyLabel(body, content));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* hard = new QCheckBox(content);
    hard->setObjectName(QStringLiteral("hardDelete"));
    row->addWidget(hard, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* hardTitle = new QLabel(QStringLiteral("Hard delete (permanent)"), content);
    hardTitle->setFont(scaledFont(BODY_PX, QFont::Medium));
    QPalette red = hardTitle->palette();
    red.setColor(QPalette::WindowText, brand::destructive);
    hardTitle->setPalette(red);
    auto* subtitle = bodyLabel(hardSubtitle, content);
    subtitle->setFont(scaledFont(SUBTITLE_PX));
    texts->addWidget(hardTitle);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    layout->addLayout(row);
    frame->setBody(content);

    // Cancel's result is false, which reads as 0 through toInt and so ends in nullopt below.
    QPushButton* cancel = frame->addResultButton(QStringLiteral("Cancel"), false);
    QPushButton* confirm = frame->addButton(QStringLiteral("Deprecate"));
    confirm->setObjectName(QStringLiteral("confirmRemoval"));
    // Ticking the box only relabels the same button and switches it to the destructive style; the
    // decision is read from the box at click time.
    QObject::connect(hard, &QCheckBox::toggled, frame, [frame, confirm](bool on) {
        confirm->setText(on ? QStringLiteral("Delete") : QStringLiteral("Deprecate"));
        frame->setButtonRole(
            confirm, on ? DialogFrame::ButtonRole::destructiveText : DialogFrame::ButtonRole::text);
    });
    QObject::connect(confirm, &QPushButton::clicked, frame,
                     [frame, hard] { frame->finish(hard->isChecked() ? 2 : 1); });
    const std::optional<QVariant> value = co_await openConfirmation(anchor, frame, cancel);
    if (!value || value->toInt() == 0) {
        co_return std::nullopt;
    }
    co_return value->toInt() == 2 ? Removal::hardDelete : Removal::deprecate;
}

// Restore returns true and Cancel false; a closed dialog or a missing overlay also gives false,
// since value is then empty.
QCoro::Task<bool> confirmRestore(QWidget* anchor, QString title, QString body) {
    auto* frame = new DialogFrame(title);
    frame->setObjectName(QStringLiteral("restoreDialog"));
    frame->setBody(bodyLabel(body, frame));
    QPushButton* cancel = frame->addResultButton(QStringLiteral("Cancel"), false);
    frame->addResultButton(QStringLiteral("Restore"), true)
        ->setObjectName(QStringLiteral("confirmRestore"));
    const std::optional<QVariant> value = co_await openConfirmation(anchor, frame, cancel);
    co_return value && value->toBool();
}

// --- Service calls -----------------------------------------------------------

QCoro::Task<std::shared_ptr<sdk::QuovexClient>> requireClient(ProviderContainer* container) {
    // Waits for the client provider; every caller awaits this inside its try, so the throw below
    // ends as the caller's "Failed to …" message.
    std::shared_ptr<sdk::QuovexClient> client =
        co_await container->read(quovexClientProvider.future());
    if (!client) {
        // A plain exception's text, as the messages show it.
        throw std::runtime_error("Exception: Client unavailable");
    }
    co_return client;
}

// The answer's flag is not trusted to mean failure (a peer may leave it
// unset); its message is kept for whoever looks into it.
void noteStatus(const quovex::StatusResponse& status, const char* what) {
    // Logs only when success is false and a message is present; it never throws, so such an answer
    // still counts as done for the callers.
    if (!status.success() && !status.message().empty()) {
        platform::debugLog(QStringLiteral("%1 answered without success: %2")
                               .arg(QLatin1String(what), QString::fromStdString(status.message())));
    }
}

enum class Target { item, revision };

// Forced first; any failure of that is followed by one call without force.
QCoro::Task<void> hardDelete(std::shared_ptr<sdk::QuovexClient> client, Target target,
                             QString qref) {
    // forced is set only after the forced call and its logging both complete; any exception of any
    // type from them is swallowed here. The second, unforced call is not guarded, so its exception
    // reaches the caller. Example: the forced delete throws, the plain delete succeeds, and the
    // target counts as done.
    bool forced = false;
    try {
        const quovex::StatusResponse status = target == Target::item
                                                  ? co_await client->deleteItem(qref, true)
                                                  : co_await client->deleteRevision(qref, true);
        noteStatus(status, target == Target::item ? "DeleteItem" : "DeleteRevision");
        forced = true;
    } catch (...) {
    }
    if (forced) {
        co_return;
    }
    quovex::StatusResponse status;
    if (target == Target::item) {
        status = co_await client->deleteItem(qref, false);
    } else {
        status = co_await client->deleteRevision(qref, false);
    }
    noteStatus(status, target == Target::item ? "DeleteItem" : "DeleteRevision");
}

// Only an exception counts as failure; a status without success is just logged.
QCoro::Task<void> setDeprecated(std::shared_ptr<sdk::QuovexClient> client, QString qref,
                                bool deprecated) {
    const quovex::StatusResponse status = co_await client->setDeprecated(qref, deprecated);
    noteStatus(status, "SetDeprecated");
}

void incrementRefresh(ProviderContainer* container) {
    container->read(quovexRefreshTriggerProvider.notifier()).update([](int n) { return n + 1; });
}

// --- Delete and restore --------------------------------------------------------

enum class Action { remove, restore };

// One class serves both actions; action_ picks the icon, object name, visibility rules and what a
// press does.
class SelectionActionButton : public HeaderIconButton {
  public:
    SelectionActionButton(ProviderContainer& container, Action action, QWidget* header)
        : HeaderIconButton(action == Action::remove ? QStringLiteral("delete")
                                                    : QStringLiteral("restore_from_trash"),
                           header),
          action_(action),
          header_(header),
          container_(container),
          consumer_(this, container, [this](WidgetRef& ref) { build(ref); }) {
        setObjectName(action == Action::remove ? QStringLiteral("deleteSelectionButton")
                                               : QStringLiteral("restoreSelectionButton"));
        connect(this, &QAbstractButton::clicked, this, [this] { pressed(); });
    }

  private:
    void build(WidgetRef& ref) {
        // Restore is hidden whenever deprecated entries are not included, whatever the view or
        // selection.
        const bool grid = ref.watch(browserProvider.select(&BrowserState::isGridView));
        if (action_ == Action::restore && !ref.watch(includeDeprecatedProvider)) {
            setVisible(false);
            return;
        }
        if (!grid) {
            // In list view the button follows the single selected list item; restore additionally
            // needs that item to be deprecated.
            const ListViewSelection selection = ref.watch(listViewSelectionNotifierProvider);
            const std::optional<ItemListEntry>& item = selection.selectedItem();
            // Never an item the list does not show (another place's, a filtered one).
            const bool shown = item && ref.watch(listSelectionShownProvider) &&
                               (action_ == Action::remove || item->deprecated());
            setVisible(shown);
            // List view never disables the button; it is either hidden or usable.
            setEnabled(true);
            setIcon(iconName(),
                    action_ == Action::remove ? std::optional(brand::destructive) : std::nullopt);
            setToolTip(action_ == Action::remove ? QStringLiteral("Deprecate item")
                                                 : QStringLiteral("Restore item"));
            return;
        }
        const QSet<QString> selected =
            ref.watch(browserProvider.select(&BrowserState::selectedItemIds));
        // An empty grid selection hides both buttons instead of showing them disabled.
        if (selected.isEmpty()) {
            setVisible(false);
            return;
        }
        // index_ maps the ids of the shown tiles to their MediaItem; it is synced before every
        // lookup made from it.
        index_.sync(ref.watch(quovexMediaItemsProvider));
        if (action_ == Action::restore) {
            const RestoreTargets targets =
                restoreTargets(ref.watch(pagedItemsProvider.select(&PagedItemsState::mediaItems)),
                               ref.watch(pagedItemsProvider.select(&PagedItemsState::items)),
                               QStringList(selected.cbegin(), selected.cend()));
            // Restore stays visible with a selection but is disabled when none of the selected
            // tiles yields a target.
            const int n = targets.count();
            setVisible(true);
            setEnabled(n > 0);
            setIcon(iconName(), std::nullopt);
            setToolTip(n > 0 ? QStringLiteral("Restore ") +
                                   targets.describe(QStringLiteral("deprecated"))
                             : QStringLiteral("No deprecated revisions selected"));
            return;
        }
        // Remove counts distinct revisions: tiles without a revision qref are skipped and tiles
        // sharing one count once. Example: three selected tiles, two on revision r1 and one
        // without a revision, give n = 1 and "Deprecate 1 revision".
        QSet<QString> revisions;
        for (const QString& id : selected) {
            const std::optional<MediaItem> tile = index_.find(id);
            if (tile && tile->revisionQref()) {
                revisions.insert(*tile->revisionQref());
            }
        }
        const int n = static_cast<int>(revisions.size());
        setVisible(true);
        setEnabled(n > 0);
        setIcon(iconName(), n > 0 ? std::optional(brand::destructive) : std::nullopt);
        setToolTip(n > 0 ? QStringLiteral("Deprecate %1 revision%2").arg(n).arg(plural(n))
                         : QStringLiteral("No revisions selected"));
    }

    // The targets of the shown tiles among `ids`, in the order of `ids`.
    RestoreTargets restoreTargets(const GrowingList<MediaItem>& listed,
                                  const GrowingList<QuovexArtifactData>& rows,
                                  const QStringList& ids) {
        // Tiles come from index_ (the shown ones), while their position is looked up in the whole
        // listing; that position picks the listing row at the same index of rows.
        listingIndex_.sync(listed);
        RestoreTargets targets;
        for (const QString& id : ids) {
            const std::optional<MediaItem> tile = index_.find(id);
            if (!tile) {
                continue;
            }
            // A tile missing from the listing, or a position past the end of rows, gives a null
            // row. Example: position 4 with three rows passes nullptr.
            const std::optional<qsizetype> at = listingIndex_.positionOf(id);
            targets.add(*tile, at && *at < rows.size() ? &rows[*at] : nullptr);
        }
        return targets;
    }

    // Acts on the state read at click time, not on what build last saw, so a selection changed
    // since then is respected.
    void pressed() {
        // A run is already between dialog and service calls; further clicks are ignored until
        // finished.
        if (running_) {
            return;
        }
        ProviderContainer* container = &container_;
        const QPointer<SelectionActionButton> self(this);
        const QPointer<QWidget> header(header_);
        if (!container->read(browserProvider).isGridView()) {
            const std::optional<ItemListEntry> item =
                container->read(listViewSelectionNotifierProvider).selectedItem();
            // The same check build makes for visibility, repeated because the state may have moved
            // on.
            if (!item || !container->read(listSelectionShownProvider)) {
                return;
            }
            // running_ is set only when a coroutine is actually started; each coroutine clears it
            // through finished on every path.
            running_ = true;
            if (action_ == Action::remove) {
                removeItem(self, header, container, item->qref(), item->itemName());
            } else {
                restoreItem(self, header, container, item->qref(), item->itemName());
            }
            return;
        }
        const GrowingList<MediaItem> shown = container->read(quovexMediaItemsProvider);
        const QSet<QString> selected = container->read(browserProvider).selectedItemIds();
        if (action_ == Action::restore) {
            QStringList ids;
            // Ids are gathered in the order of the shown tiles rather than the set's order, so
            // targets and their description follow the grid.
            for (const MediaItem& tile : shown) {
                if (selected.contains(tile.id())) {
                    ids.append(tile.id());
                }
            }
            // restoreTargets looks tiles up in index_, so it is synced with the list just read.
            index_.sync(shown);
            const PagedItemsState listing = container->read(pagedItemsProvider);
            RestoreTargets targets = restoreTargets(listing.mediaItems(), listing.items(), ids);
            if (targets.count() > 0) {
                running_ = true;
                restoreSelection(self, header, container, std::move(targets));
            }
            return;
        }
        // Duplicate revisions are folded and tiles without a revision dropped, the same count
        // build shows in the tooltip.
        const QStringList targets = selectedRevisionTargets(shown.toList(), selected, false);
        if (targets.isEmpty()) {
            return;
        }
        running_ = true;
        removeRevisions(self, header, container, targets);
    }

    // The button may be destroyed while a dialog or service call is pending; the QPointer then
    // reads null and there is nothing to reset.
    static void finished(const QPointer<SelectionActionButton>& self) {
        if (self) {
            self->running_ = false;
        }
    }

    // The coroutines are static and take their arguments by value, so the coroutine frame holds
    // copies of the qref and name and never reaches the button through this.
    static QCoro::Task<void> removeItem(QPointer<SelectionActionButton> self,
                                        QPointer<QWidget> header, ProviderContainer* container,
                                        QString qref, QString name) {
        const std::optional<Removal> removal = co_await confirmRemoval(
            header, QStringLiteral("Remove item"),
            QStringLiteral("Default action: deprecate \"%1\" (hidden from searches).")
                .arg(shownName(name)),
            QStringLiteral("Permanently deletes the item and all revisions/artifacts."));
        if (!removal) {
            finished(self);
            co_return;
        }
        // A hard delete uses hardDelete's forced-then-plain pair; otherwise the item is only
        // marked deprecated.
        const bool hard = *removal == Removal::hardDelete;
        std::exception_ptr failure;
        try {
            const std::shared_ptr<sdk::QuovexClient> client = co_await requireClient(container);
            if (hard) {
                co_await hardDelete(client, Target::item, qref);
            } else {
                co_await setDeprecated(client, qref, true);
            }
            // The list selection is cleared and the listing reloaded only after the service call
            // has completed without throwing.
            container->read(listViewSelectionNotifierProvider.notifier()).clearAll();
            incrementRefresh(container);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            showFloatingMessage(
                header, QStringLiteral("Failed to delete item: ") + platform::errorText(failure));
        } else {
            showFloatingMessage(
                header,
                (hard ? QStringLiteral("Deleted \"%1\"") : QStringLiteral("Deprecated \"%1\""))
                    .arg(name),
                SUCCESS_DURATION);
        }
        finished(self);
    }

    static QCoro::Task<void> removeRevisions(QPointer<SelectionActionButton> self,
                                             QPointer<QWidget> header, ProviderContainer* container,
                                             QStringList targets) {
        const int n = static_cast<int>(targets.size());
        const std::optional<Removal> removal = co_await confirmRemoval(
            header, QStringLiteral("Remove revisions"),
            QStringLiteral("Default action: deprecate %1 selected revision%2 (hidden from "
                           "searches).")
                .arg(n)
                .arg(plural(n)),
            QStringLiteral("Permanently deletes the selected revisions."));
        if (!removal) {
            finished(self);
            co_return;
        }
        const bool hard = *removal == Removal::hardDelete;
        // Targets are handled one at a time; the first exception ends the loop, and done counts
        // those already completed. Example: five targets with the third throwing leaves done = 2.
        int done = 0;
        std::exception_ptr failure;
        try {
            const std::shared_ptr<sdk::QuovexClient> client = co_await requireClient(container);
            for (const QString& qref : targets) {
                if (hard) {
                    co_await hardDelete(client, Target::revision, qref);
                } else {
                    co_await setDeprecated(client, qref, true);
                }
                ++done;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // The success text counts all n targets; it is shown only when none failed.
        endRevisions(header, container, failure, done, QStringLiteral("Failed to delete: "),
                     (hard ? QStringLiteral("Deleted %1 revision%2")
                           : QStringLiteral("Deprecated %1 revision%2"))
                         .arg(n)
                         .arg(plural(n)));
        finished(self);
    }

    static QCoro::Task<void> restoreItem(QPointer<SelectionActionButton> self,
                                         QPointer<QWidget> header, ProviderContainer* container,
                                         QString qref, QString name) {
        const bool confirmed = co_await confirmRestore(
            header, QStringLiteral("Restore item"),
            QStringLiteral("Restore \"%1\"? It will appear in searches again.")
                .arg(shownName(name)));
        if (!confirmed) {
            finished(self);
            co_return;
        }
        std::exception_ptr failure;
        try {
            const std::shared_ptr<sdk::QuovexClient> client = co_await requireClient(container);
            co_await setDeprecated(client, qref, false);
            // Same follow-up as removeItem: clear the list selection, then reload.
            container->read(listViewSelectionNotifierProvider.notifier()).clearAll();
            incrementRefresh(container);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            showFloatingMessage(
                header, QStringLiteral("Failed to restore item: ") + platform::errorText(failure));
        } else {
            showFloatingMessage(header, QStringLiteral("Restored \"%1\"").arg(name),
                                SUCCESS_DURATION);
        }
        finished(self);
    }

    static QCoro::Task<void> restoreSelection(QPointer<SelectionActionButton> self,
                                              QPointer<QWidget> header,
                                              ProviderContainer* container,
                                              RestoreTargets targets) {
        // Example titles: only revisions gives "Restore revisions"; only items, two of them, gives
        // "Restore items"; any other mix gives "Restore selection".
        QString title = QStringLiteral("Restore revisions");
        if (!targets.onlyRevisions()) {
            title = targets.revisions().isEmpty() && targets.artifacts().isEmpty()
                        ? QStringLiteral("Restore item%1").arg(plural(targets.count()))
                        : QStringLiteral("Restore selection");
        }
        const bool confirmed = co_await confirmRestore(
            header, title,
            QStringLiteral("Restore %1?\nThey will appear in searches again.")
                .arg(targets.describe(QStringLiteral("deprecated"))));
        if (!confirmed) {
            finished(self);
            co_return;
        }
        int done = 0;
        std::exception_ptr failure;
        try {
            const std::shared_ptr<sdk::QuovexClient> client = co_await requireClient(container);
            // The item first: its revisions are shown again only with it.
            const std::array<const QStringList*, 3> lists{&targets.items(), &targets.revisions(),
                                                          &targets.artifacts()};
            // done counts across all three lists, so a failure in the revisions list after two
            // items reports done = 2.
            for (const QStringList* list : lists) {
                for (const QString& qref : *list) {
                    co_await setDeprecated(client, qref, false);
                    ++done;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        endRevisions(header, container, failure, done, QStringLiteral("Failed to restore: "),
                     QStringLiteral("Restored ") + targets.describe());
        finished(self);
    }

    // After a failure the selection stays; the targets already done are
    // gone from the service, so the listing reloads to show it (a retried
    // hard delete would otherwise stop at its first, already removed target).
    static void endRevisions(const QPointer<QWidget>& header, ProviderContainer* container,
                             const std::exception_ptr& failure, int done,
                             const QString& failurePrefix, const QString& success) {
        // Example: done = 0 leaves the listing as it was and only shows the error; done = 2
        // reloads it but keeps the selection.
        if (failure) {
            if (done > 0) {
                incrementRefresh(container);
            }
            showFloatingMessage(header, failurePrefix + platform::errorText(failure));
            return;
        }
        // On success the grid selection is cleared before the reload, so the refreshed grid starts
        // with nothing selected.
        container->read(browserProvider.notifier()).clearSelection();
        incrementRefresh(container);
        showFloatingMessage(header, success, SUCCESS_DURATION);
    }

    Action action_;
    QWidget* header_;
    ProviderContainer& container_;
    // Ids of the tiles currently shown, from quovexMediaItemsProvider.
    TileIdIndex index_;
    // The whole listing's tiles, for the rows behind the shown ones.
    TileIdIndex listingIndex_;
    // True from the moment a coroutine is launched until it calls finished.
    bool running_ = false;
    platform::state::Consumer consumer_;
};

// --- View toggle and zoom --------------------------------------------------------

class ViewToggle : public QWidget {
  public:
    // Clicks report the chosen value through onChanged without changing the highlight; the
    // highlight moves only when setValue is called.
    ViewToggle(std::function<void(bool)> onChanged, QWidget* parent)
        : QWidget(parent), onChanged_(std::move(onChanged)) {
        setObjectName(QStringLiteral("viewToggle"));
        // Two 36-pixel segments plus the 2-pixel margin on each side: 76 by 36 pixels.
        setFixedSize(2 * SEGMENT_WIDTH + 4, SEGMENT_HEIGHT + 4);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(0);
        layout->addWidget(_buildButton(QStringLiteral("grid_view"), true));
        layout->addWidget(_buildButton(QStringLiteral("view_list"), false));
    }

    // Only stores the value and repaints the segments; onChanged is not called, so state pushed in
    // is not echoed back.
    void setValue(bool isGridView) {
        isGridView_ = isGridView;
        for (QWidget* segment : findChildren<QAbstractButton*>()) {
            segment->update();
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(box, QuovexTheme::of(this).surfaceAlt1);
    }

  private:
    class Segment : public QAbstractButton {
      public:
        Segment(ViewToggle* toggle, QString icon, bool value)
            : QAbstractButton(toggle), toggle_(toggle), icon_(std::move(icon)), value_(value) {
            setFixedSize(SEGMENT_WIDTH, SEGMENT_HEIGHT);
            setFocusPolicy(Qt::NoFocus);
            setCursor(Qt::PointingHandCursor);
            setToolTip(value ? QStringLiteral("Grid view") : QStringLiteral("List view"));
        }

      protected:
        void paintEvent(QPaintEvent*) override {
            const QuovexColors& c = QuovexTheme::of(this);
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // Segment is nested, so it may read the toggle's private isGridView_; the segment
            // whose value matches it is drawn filled.
            const bool selected = toggle_->isGridView_ == value_;
            if (selected) {
                QPainterPath box;
                box.addRoundedRect(QRectF(rect()), 6, 6);
                painter.fillPath(box, brand::accent);
            }
            drawMaterialIcon(painter, rect(), icon_, selected ? argb(0xFFFFFFFF) : c.textSecondary,
                             20);
        }

      private:
        ViewToggle* toggle_;
        QString icon_;
        bool value_;
    };

    // The value is captured per segment: true for the grid segment, false for the list segment.
    QAbstractButton* _buildButton(const QString& icon, bool value) {
        auto* segment = new Segment(this, icon, value);
        segment->setObjectName(value ? QStringLiteral("gridSegment")
                                     : QStringLiteral("listSegment"));
        connect(segment, &QAbstractButton::clicked, this, [this, value] { onChanged_(value); });
        return segment;
    }

    std::function<void(bool)> onChanged_;
    // Starts on the grid segment until setValue says otherwise.
    bool isGridView_ = true;
};

class ZoomSlider : public QWidget {
  public:
    ZoomSlider(std::function<void(double)> onChanged, QWidget* parent)
        : QWidget(parent), onChanged_(std::move(onChanged)) {
        setObjectName(QStringLiteral("zoomSlider"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(small_);
        layout->addWidget(slider_);
        layout->addWidget(large_);
        // Integer steps 0..20; a page step of 1 makes a click on the groove move by a single step.
        slider_->setRange(0, ZOOM_STEPS);
        slider_->setFixedWidth(SLIDER_WIDTH);
        slider_->setFocusPolicy(Qt::NoFocus);
        slider_->setPageStep(1);
        // Only a user's move reaches here: updates from the state are blocked.
        connect(slider_, &QSlider::valueChanged, this,
                [this](int step) { onChanged_(double(step) / ZOOM_STEPS); });
        watchAppearance(this, [this] { restyle(); });
        restyle();
    }

    // Clamps to 0..1 and rounds to the nearest step: 0.37 gives 7.4, stored as 7, and 1.3 gives
    // 20. The signal blocker keeps this from reaching onChanged.
    void setValue(double value) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * ZOOM_STEPS)));
    }

  private:
    class Icon : public QWidget {
      public:
        Icon(QString name, double px, QWidget* parent)
            : QWidget(parent), name_(std::move(name)), px_(px) {
            setFixedSize(20, 20);
        }

      protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            drawMaterialIcon(painter, rect(), name_, QuovexTheme::of(this).textSubtle, px_);
        }

      private:
        QString name_;
        double px_;
    };

    // Rebuilt on every appearance change, since the style sheet holds the theme's colors as
    // literal values; the groove color keeps its alpha through HexArgb.
    void restyle() {
        const QuovexColors& c = QuovexTheme::of(this);
        slider_->setStyleSheet(
            QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1;"
                           " border-radius: 2px; }"
                           "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                           "QSlider::handle:horizontal { background: %2; width: 12px;"
                           " margin: -4px 0; border-radius: 6px; }")
                .arg(c.surfaceAlt2.name(QColor::HexArgb), brand::accent.name()));
    }

    std::function<void(double)> onChanged_;
    // Both icons take the same 20-by-20 box; the small one draws at 16 px and the large one at 20
    // px.
    Icon* small_ = new Icon(QStringLiteral("photo_size_select_small"), 16, this);
    QSlider* slider_ = new QSlider(Qt::Horizontal, this);
    Icon* large_ = new Icon(QStringLiteral("photo_size_select_large"), 20, this);
};

}  // namespace

// Returns the distinct revision qrefs of the selected tiles, in the order of tiles; tiles without
// a revision are skipped, and so are tiles not deprecated when deprecatedOnly is set. Example:
// selected tiles A (r1), B (r1), C (r2) give [r1, r2].
QStringList selectedRevisionTargets(const QList<MediaItem>& tiles, const QSet<QString>& selected,
                                    bool deprecatedOnly) {
    QStringList targets;
    // An empty selection returns at once with no targets.
    if (selected.isEmpty()) {
        return targets;
    }
    QSet<QString> seen;
    for (const MediaItem& tile : tiles) {
        if (!tile.revisionQref() || !selected.contains(tile.id()) ||
            (deprecatedOnly && !tile.deprecated())) {
            continue;
        }
        if (!seen.contains(*tile.revisionQref())) {
            seen.insert(*tile.revisionQref());
            targets.append(*tile.revisionQref());
        }
    }
    return targets;
}

// The callbacks keep a raw pointer to container, so the container has to outlive these widgets.
HeaderActions createHeaderActions(ProviderContainer& container, QWidget* header) {
    HeaderActions actions;
    actions.refresh = new RefreshButton(container, header);
    // Restore is created before remove; both watch the same providers and differ only by action.
    actions.restore = new SelectionActionButton(container, Action::restore, header);
    actions.remove = new SelectionActionButton(container, Action::remove, header);
    ProviderContainer* state = &container;
    actions.viewToggle = new ViewToggle(
        [state](bool grid) { state->read(browserProvider.notifier()).setGridView(grid); }, header);
    actions.zoom = new ZoomSlider(
        [state](double zoom) { state->read(browserProvider.notifier()).setGridZoom(zoom); },
        header);
    auto* settings = new HeaderIconButton(QStringLiteral("settings"), header);
    settings->setObjectName(QStringLiteral("settingsButton"));
    settings->setToolTip(QStringLiteral("Settings"));
    // header is the connection's context, so the settings click stops working once header is gone.
    QObject::connect(settings, &QAbstractButton::clicked, header,
                     [state, header] { showSettingsDialog(*state, header); });
    actions.settings = settings;
    actions.account = createUserAccountButton(container, header);
    return actions;
}

// static_cast without a check: toggle must be the viewToggle made by createHeaderActions,
// otherwise the behavior is undefined.
void setViewToggleValue(QWidget* toggle, bool isGridView) {
    static_cast<ViewToggle*>(toggle)->setValue(isGridView);
}

// Same precondition: zoom must be the widget made by createHeaderActions.
void setZoomSliderValue(QWidget* zoom, double value) {
    static_cast<ZoomSlider*>(zoom)->setValue(value);
}

}  // namespace quovex::app
