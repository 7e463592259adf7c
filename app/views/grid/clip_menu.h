#pragma once

#include <QIcon>
#include <QString>

class QMenu;
class QWidget;

namespace quovex::app {

class MediaItem;

// An icon of the Material set for a menu entry, in the menu's icon colour.
QIcon clipMenuIcon(const QString& name, const QWidget* host);

// The entries "Copy Qref" and "Copy Location" of a clip's context menu: they
// put the item's reference (else its id) or its location (else its thumbnail
// path, else an empty text) on the clipboard and confirm at the bottom of
// `host`'s window.
void addClipCopyEntries(QMenu& menu, QWidget* host, const MediaItem& item);

}  // namespace quovex::app
