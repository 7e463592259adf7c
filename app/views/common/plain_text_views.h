#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace quovex::app {

// Outside or user text as one plain line, elided at the right end when it
// does not fit. Line breaks, tabs and other control characters show as spaces;
// `text()` is the text as given.
class ElidedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const QColor& color);
    // Alignment within the row (left by default).
    void setAlignment(Qt::Alignment alignment);
    // When elided, the whole text becomes the tooltip.
    void setToolTipWhenElided(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString elided() const;
    void updateToolTip();

    QString text_;
    QString shown_;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool toolTipWhenElided_ = false;
};

// Selectable plain text that wraps at words, or anywhere inside a word too
// long for the line, and is as tall as its text. Never rich text. A long
// text is laid out a part per event-loop turn, so the window answers while a
// text of megabytes grows into place; a selection reaching the end of what
// is laid out so far takes the rest of the text with it.
class WrappingText : public QTextEdit {
    Q_OBJECT
  public:
    explicit WrappingText(QWidget* parent = nullptr);

    void setText(const QString& text);
    // The text as given (very long paragraphs are shown in parts).
    const QString& text() const { return text_; }
    void setColor(const QColor& color);
    void setTextFont(const QFont& font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // A selection copies or drags the text as given, without the breaks
    // added to lay it out in parts.
    QMimeData* createMimeDataFromSelection() const override;

  private:
    void fitHeight();
    int heightForText() const;
    // The offset in the text as given of a position in the document.
    qsizetype textOffset(qsizetype position) const;
    // Puts the next part of the text into the document.
    void layOutNextPart();

    // Where long paragraphs are broken, carried from one part to the next.
    struct Breaks {
        qsizetype run = 0;   // characters since the paragraph began
        qsizetype word = 0;  // characters since the last space
    };
    static QString inParagraphs(QStringView piece, qsizetype at, Breaks& breaks,
                                QList<qsizetype>& inserted);

    QString text_;
    // Document positions of the breaks added to lay the text out in parts.
    QList<qsizetype> inserted_;
    // How much of text_ the document holds; the rest follows part by part.
    qsizetype laidOut_ = 0;
    qsizetype documentLength_ = 0;
    Breaks breaks_;
    QTimer nextPart_;
};

}  // namespace quovex::app
