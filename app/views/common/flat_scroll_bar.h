#pragma once

class QScrollBar;

namespace quovex::app {

struct QuovexColors;

// Gives a vertical scroll bar flat fills in the theme's colours. Fusion's
// gradients are filled by Qt's worker threads while the UI thread waits for
// them, on every scroll step; on a busy machine that wait alone outlasts a
// frame. Does nothing when the bar already has this look.
void styleFlatScrollBar(QScrollBar* bar, const QuovexColors& colors);

}  // namespace quovex::app
