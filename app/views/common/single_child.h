#pragma once

class QWidget;

namespace quovex::app {

// Makes `child` fill `parent` edge to edge, as a view that only wraps another.
void setSingleChild(QWidget* parent, QWidget* child);

}  // namespace quovex::app
