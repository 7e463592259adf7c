#include "app/views/common/plain_text_views.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/theme/css_color.h"
#include "app/views/common/single_line_text.h"

namespace quovex::app {

namespace {

// Eliding a huge text measures all of it: cut far beyond any width first.
constexpr qsizetype kMostShownChars = 4000;

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    shown_ = singleLineText(text, kMostShownChars);
    updateToolTip();
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void ElidedLabel::setToolTipWhenElided(bool on) {
    toolTipWhenElided_ = on;
    updateToolTip();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // Long texts ask for no more than a line's worth; the rest is elided.
    return {std::min(metrics.horizontalAdvance(shown_.left(400)), 600) + 2, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {std::min(sizeHint().width(), 40), QFontMetrics(font()).height()};
}

QString ElidedLabel::elided() const {
    return QFontMetrics(font()).elidedText(shown_, Qt::ElideRight, width());
}

void ElidedLabel::updateToolTip() {
    if (toolTipWhenElided_) {
        setToolTip(elided() == shown_ ? QString() : text_.left(kMostShownChars));
    }
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
    painter.drawText(rect(), int(alignment_) | Qt::TextSingleLine, elided());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    updateToolTip();
    QWidget::resizeEvent(event);
}

void ElidedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateToolTip();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

WrappingText::WrappingText(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setContextMenuPolicy(Qt::NoContextMenu);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    // A style sheet would replace the palette the theme is read from.
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
}

namespace {

constexpr qsizetype PARAGRAPH_LIMIT = 8000;
constexpr qsizetype WORD_LIMIT = 1000;

// Laying out one paragraph costs more than linear in its length (and far
// more without spaces), so very long paragraphs go in as several: a break is
// added after a space, or inside a word that is itself too long. `inserted`
// gets each added break's position in the result, ascending.
QString inParagraphs(const QString& text, QList<qsizetype>& inserted) {
    inserted.clear();
    if (text.size() <= PARAGRAPH_LIMIT) {
        return text;
    }
    QString out;
    out.reserve(text.size() + text.size() / WORD_LIMIT + 1);
    qsizetype runStart = 0;  // start of the current paragraph in `out`
    qsizetype lastSpace = -1;
    const auto breakHere = [&] {
        inserted.append(out.size());
        out.append(QLatin1Char('\n'));
        runStart = out.size();
        lastSpace = -1;
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            out.append(c);
            runStart = out.size();
            lastSpace = -1;
            continue;
        }
        out.append(c);
        if (c.isSpace()) {
            lastSpace = out.size() - 1;
        }
        const qsizetype run = out.size() - runStart;
        const qsizetype word = out.size() - std::max(runStart, lastSpace + 1);
        if (run >= PARAGRAPH_LIMIT && lastSpace >= runStart && lastSpace == out.size() - 1) {
            breakHere();
        } else if (word >= WORD_LIMIT && !(c.isHighSurrogate())) {
            breakHere();
        }
    }
    return out;
}

}  // namespace

void WrappingText::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setPlainText(inParagraphs(text, inserted_));
    fitHeight();
}

void WrappingText::setColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void WrappingText::setTextFont(const QFont& font) {
    setFont(font);
    document()->setDefaultFont(font);
    fitHeight();
}

qsizetype WrappingText::textOffset(qsizetype position) const {
    const auto before = std::lower_bound(inserted_.cbegin(), inserted_.cend(), position);
    return position - (before - inserted_.cbegin());
}

QMimeData* WrappingText::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    const qsizetype start = textOffset(cursor.selectionStart());
    auto* data = new QMimeData;
    data->setText(text_.mid(start, textOffset(cursor.selectionEnd()) - start));
    return data;
}

int WrappingText::heightForText() const {
    return int(std::ceil(document()->size().height()));
}

QSize WrappingText::sizeHint() const {
    return {QTextEdit::sizeHint().width(), heightForText()};
}

QSize WrappingText::minimumSizeHint() const {
    return {0, heightForText()};
}

void WrappingText::fitHeight() {
    const int h = heightForText();
    if (h != height()) {
        setFixedHeight(h);
    }
}

void WrappingText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    document()->setTextWidth(viewport()->width());
    fitHeight();
}

void WrappingText::wheelEvent(QWheelEvent* event) {
    // Its whole text is shown: the scrolling view around it takes the wheel.
    event->ignore();
}

}  // namespace quovex::app
