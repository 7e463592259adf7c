/*
 * Test helpers for the header bar. The helpers include a state provider that the test sets as the
 * filtered listing, together with the override that routes the listing provider to it, and a
 * builder for artifact tiles tied to a revision. HeaderWindow places a HeaderBar, built from a
 * BrowseFixture's container, at the top of a shown window. It offers lookups by object name,
 * clicks, and queries for visible dialogs, the floating message and the refresh trigger. The
 * constructor and click() process pending events before returning, so the checks that follow see
 * the updated widgets.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include "app/providers/browser_provider.h"
#include "app/providers/list_view_selection_provider.h"
#include "app/providers/refresh_trigger_provider.h"
#include "app/providers/search_providers.h"
#include "app/providers/selection_providers.h"
#include "app/providers/settings_provider.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/floating_message.h"
#include "app/views/header/header_bar.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/browse_fixture.h"
#include "tests/app/views/clip_fixtures.h"

namespace quovex::test {

// The tiles the header sees as the filtered listing, set by the test.
inline const auto testTilesProvider = platform::state::StateProvider<QList<app::MediaItem>>(
    [](platform::state::Ref&) { return QList<app::MediaItem>(); }, "testTilesProvider");

// Makes quovexMediaItemsProvider watch testTilesProvider, so setting that provider's state changes
// the listing the header reacts to.
inline std::vector<platform::state::Override> testTileOverrides() {
    return {app::quovexMediaItemsProvider.overrideWith(
        [](platform::state::Ref& ref) { return ref.watch(testTilesProvider); })};
}

// An artifact tile of a revision.
inline app::MediaItem revisionTile(const QString& id, const QString& revisionQref,
                                   bool deprecated = false) {
    // Starts from clipItem to get its fields, then rebuilds the item with revisionQref set.
    // deprecated goes into both steps.
    const app::MediaItem base = clipItem(id, QStringLiteral("png"), std::nullopt, deprecated);
    app::MediaItem::Fields fields{
        .id = base.id(),
        .name = base.name(),
        .artifactName = base.artifactName(),
        .type = base.type(),
        .kind = base.kind(),
        .revision = base.revision(),
        .author = base.author(),
        .date = base.date(),
        .thumbColor = base.thumbColor(),
        .qref = base.qref(),
        .location = base.location(),
        .revisionQref = revisionQref,
        .deprecated = deprecated,
        .metadata = base.metadata(),
    };
    return app::MediaItem(std::move(fields));
}

// A window with the header at its top, over the fake service.
class HeaderWindow {
  public:
    explicit HeaderWindow(BrowseFixture& fixture, int innerWidth = 1200)
        : fixture_(fixture), bar(new app::HeaderBar(fixture.container())) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        layout->addStretch(1);
        // The padding is added on both sides, so the bar's content area gets innerWidth.
        window.resize(innerWidth + 2 * app::HeaderBar::HORIZONTAL_PADDING, 640);
        window.show();
        QApplication::setActiveWindow(&window);
        platform::processPendingEvents();
    }

    template <class T = QWidget>
    T* find(const QString& name) const {
        return window.findChild<T*>(name);
    }
    QAbstractButton* button(const QString& name) const { return find<QAbstractButton>(name); }
    // Returns false when no child has that name, and asks isVisibleTo(&window) so the widget's own
    // hidden ancestors count.
    bool shown(const QString& name) const {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
    void click(const QString& name) {
        QAbstractButton* target = button(name);
        QVERIFY(target);
        target->click();
        platform::processPendingEvents();
    }
    // Returns null for a frame that exists but is hidden, as well as for a missing one.
    app::DialogFrame* dialog(const QString& name) const {
        app::DialogFrame* frame = find<app::DialogFrame>(name);
        return frame && frame->isVisible() ? frame : nullptr;
    }
    std::optional<QString> message() const { return app::floatingMessageText(bar); }
    // The current refresh trigger value, so a test can compare it before and after an action.
    int trigger() const { return fixture_.container().read(app::quovexRefreshTriggerProvider); }

    QWidget window;

  private:
    // Held by reference: the BrowseFixture must outlive this window.
    BrowseFixture& fixture_;

  public:
    app::HeaderBar* bar;
};

}  // namespace quovex::test
