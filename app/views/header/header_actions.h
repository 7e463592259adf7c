#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/models/media_item.h"
#include "platform/state/state.h"

namespace quovex::app {

// The header's actions after the browse area, in the row's order. The
// header shows or hides them by its width and updates the toggle and the
// slider from the browser state.
struct HeaderActions {
    QWidget* refresh = nullptr;
    QWidget* restore = nullptr;
    QWidget* remove = nullptr;
    QWidget* viewToggle = nullptr;
    QWidget* zoom = nullptr;
    QWidget* settings = nullptr;
    QWidget* account = nullptr;
};

HeaderActions createHeaderActions(platform::state::ProviderContainer& container, QWidget* header);
void setViewToggleValue(QWidget* toggle, bool isGridView);
void setZoomSliderValue(QWidget* zoom, double value);

// The revisions that a grid selection removes: the revision qref of each
// selected tile that has one (and is deprecated, for `deprecatedOnly`), in
// tile order, each revision once.
QStringList selectedRevisionTargets(const QList<MediaItem>& tiles, const QSet<QString>& selected,
                                    bool deprecatedOnly);

}  // namespace quovex::app
