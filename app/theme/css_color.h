#pragma once

#include <QColor>
#include <QString>

namespace quovex::app {

// A colour as style sheets write it, alpha included.
inline QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

}  // namespace quovex::app
