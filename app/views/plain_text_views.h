#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextEdit>
#include <QWidget>

namespace quovex::app {

// One line of plain text, elided at the right; line breaks show as spaces.
// For service and user text in fixed-height rows.
class ElidedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const QColor& color);
    // Alignment within the row (left by default).
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString text_;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

// Selectable plain text that wraps at words, or anywhere inside a word too
// long for the line, and is as tall as its text. Never rich text.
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

  private:
    void fitHeight();
    int heightForText() const;

    QString text_;
};

}  // namespace quovex::app
