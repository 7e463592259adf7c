#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quovex::app {

// What could not be read, in plain words, and "Try again". The one failure
// view of every place: centred over a page or region, or compact on one row
// of a section (icon, text, button). The reason is the service's or the
// system's text: shown as plain text, bounded, and whole in the tooltip.
class FailureView : public QWidget {
  public:
    enum class Form { centred, compact };

    FailureView(Form form, std::function<void()> onRetry, QWidget* parent = nullptr);

    // `title` says what could not be read ("Could not load the projects");
    // `reason` why, empty for none.
    void setFailure(const QString& title, const QString& reason = {});
    // Compact form: lines of text shown at most; one elides the line.
    void setMaxLines(int lines);

    Form form() const { return form_; }
    QString title() const { return title_; }
    QString reason() const { return reason_; }
    // What the compact form says: the title, then ": " and the reason.
    QString text() const;
    QPushButton* retryButton() const { return retry_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void restyle();
    void fit();
    void placeCompact();

    Form form_;
    int maxLines_ = 3;
    bool placedNarrow_ = false;
    QString title_;
    QString reason_;
    QLabel* icon_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* reasonLabel_ = nullptr;
    QPushButton* retry_ = nullptr;
};

}  // namespace quovex::app
