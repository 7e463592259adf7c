#pragma once

#include <QString>
#include <QStringView>

class QFontMetricsF;

namespace quovex::app {

// Text from the service or the user as one line: line and paragraph breaks,
// tabs and other control characters become spaces, and only the first
// `mostChars` characters are kept (no row shows more, and eliding a
// 10,000-character name on every paint would cost a frame).
QString singleLineText(QStringView text, qsizetype mostChars = 400);

// The same, elided at the end to `width`.
QString elidedLine(const QFontMetricsF& metrics, QStringView text, double width);

}  // namespace quovex::app
