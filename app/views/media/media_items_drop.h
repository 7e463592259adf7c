#pragma once

#include <QList>

#include <functional>
#include <optional>

#include "app/models/media_item.h"

class QWidget;

namespace quovex::app {

// Lets grid tiles dragged from the same window fall on `target`: `onHover`
// hears how many hover over it, and nothing once they leave or fall; `onDrop`
// gets a copy of them, since it may change the state the drag came through.
// Any other drag is refused. The filter lives as long as `target`.
void acceptMediaItemDrops(QWidget* target, std::function<void(std::optional<int>)> onHover,
                          std::function<void(const QList<MediaItem>&)> onDrop);

}  // namespace quovex::app
