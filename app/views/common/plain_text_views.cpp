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
    // Read-only: the parts added need no undo history.
    document()->setUndoRedoEnabled(false);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    nextPart_.setSingleShot(true);
    nextPart_.setInterval(0);
    connect(&nextPart_, &QTimer::timeout, this, [this] { layOutNextPart(); });
}

namespace {

constexpr qsizetype PARAGRAPH_LIMIT = 8000;
constexpr qsizetype WORD_LIMIT = 1000;
// Laid out at once; a longer text goes in parts of this size, one per turn
// of the event loop (some 10 ms each on a quiet machine).
constexpr qsizetype PART_SIZE = 8000;

}  // namespace

// Laying out one paragraph costs more than linear in its length (and far
// more without spaces), so very long paragraphs go in as several: a break is
// added after a space, or inside a word that is itself too long. The breaks
// of `piece` are found as if it followed the text before it; `inserted` gets
// each added break's document position, ascending.
QString WrappingText::inParagraphs(QStringView piece, qsizetype at, Breaks& breaks,
                                   QList<qsizetype>& inserted) {
    QString out;
    out.reserve(piece.size() + piece.size() / WORD_LIMIT + 1);
    for (const QChar c : piece) {
        out.append(c);
        if (c == QLatin1Char('\n')) {
            breaks = {};
            continue;
        }
        ++breaks.run;
        breaks.word = c.isSpace() ? 0 : breaks.word + 1;
        if ((c.isSpace() && breaks.run >= PARAGRAPH_LIMIT) ||
            (breaks.word >= WORD_LIMIT && !c.isHighSurrogate())) {
            inserted.append(at + out.size());
            out.append(QLatin1Char('\n'));
            breaks = {};
        }
    }
    return out;
}

void WrappingText::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    inserted_.clear();
    breaks_ = {};
    laidOut_ = 0;
    documentLength_ = 0;
    nextPart_.stop();
    document()->clear();
    layOutNextPart();
}

void WrappingText::layOutNextPart() {
    qsizetype end = std::min(text_.size(), laidOut_ + PART_SIZE);
    // A surrogate pair stays in one part.
    if (end < text_.size() && text_.at(end - 1).isHighSurrogate()) {
        ++end;
    }
    const QStringView part = QStringView(text_).mid(laidOut_, end - laidOut_);
    const QString piece = text_.size() > PARAGRAPH_LIMIT
                              ? inParagraphs(part, documentLength_, breaks_, inserted_)
                              : part.toString();
    if (laidOut_ == 0) {
        setPlainText(piece);
    } else {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(piece);
    }
    laidOut_ = end;
    documentLength_ += piece.size();
    fitHeight();
    if (laidOut_ < text_.size()) {
        nextPart_.start();
    }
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
    // The part not laid out yet follows the end of the document.
    const qsizetype end =
        cursor.selectionEnd() >= documentLength_ ? text_.size() : textOffset(cursor.selectionEnd());
    auto* data = new QMimeData;
    data->setText(text_.mid(start, end - start));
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
    // Setting the width lays the whole document out again, even an equal
    // one: the height the text grows to changes nothing there.
    if (document()->textWidth() != viewport()->width()) {
        document()->setTextWidth(viewport()->width());
    }
    fitHeight();
}

void WrappingText::wheelEvent(QWheelEvent* event) {
    // Its whole text is shown: the scrolling view around it takes the wheel.
    event->ignore();
}

}  // namespace quovex::app
