/*
 * Flattens text into one short line by cutting it to a length and turning control characters and
 * line or paragraph separators into spaces. elidedLine then elides that line to a width.
 */
#include "app/views/common/single_line_text.h"

#include <QFontMetricsF>

namespace quovex::app {

QString singleLineText(QStringView text, qsizetype mostChars) {
    // The limit counts UTF-16 units: a cut landing just after a high surrogate drops one unit
    // more, e.g. 400 becomes 399.
    qsizetype length = std::min(text.size(), mostChars);
    // Never between the halves of a surrogate pair.
    if (length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate()) {
        --length;
    }
    QString line = text.left(length).toString();
    for (QChar& c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            c = QLatin1Char(' ');
        }
    }
    return line;
}

QString elidedLine(const QFontMetricsF& metrics, QStringView text, double width) {
    // A negative width is clamped to zero.
    return metrics.elidedText(singleLineText(text), Qt::ElideRight, std::max(0.0, width));
}

}  // namespace quovex::app
