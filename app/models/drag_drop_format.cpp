/*
 * Maps DragDropFormat values to and from their stored names; any name it does not know falls back
 * to location.
 */
#include "app/models/drag_drop_format.h"

namespace quovex::app {

QString dragDropFormatName(DragDropFormat format) {
    switch (format) {
        case DragDropFormat::location:
            return QStringLiteral("location");
        case DragDropFormat::qref:
            return QStringLiteral("qref");
    }
    return QStringLiteral("location");
}

QString dragDropFormatText(DragDropFormat format) {
    return QStringLiteral("DragDropFormat.") + dragDropFormatName(format);
}

DragDropFormat dragDropFormatFromName(const std::optional<QString>& name) {
    if (name) {
        // Each name is compared exactly, case included, so "QREF" gives location.
        for (DragDropFormat format : dragDropFormatValues) {
            if (dragDropFormatName(format) == *name) {
                return format;
            }
        }
    }
    return DragDropFormat::location;
}

}  // namespace quovex::app
