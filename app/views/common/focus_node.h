#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace quovex::app {

// One keyboard focus that several parties share: the view that owns the
// focusable widget attaches it, others ask for the focus through the node.
class FocusNode {
  public:
    explicit FocusNode(QString debugLabel) : debugLabel_(std::move(debugLabel)) {}

    const QString& debugLabel() const { return debugLabel_; }

    // The widget that takes the focus; a later view replaces an earlier one.
    void attach(QWidget* widget) { widget_ = widget; }
    QWidget* widget() const { return widget_; }

    // Moves the keyboard focus to the attached widget, if one is shown.
    void requestFocus() const {
        if (widget_) {
            widget_->setFocus(Qt::OtherFocusReason);
        }
    }
    bool hasFocus() const { return widget_ && widget_->hasFocus(); }

  private:
    QString debugLabel_;
    QPointer<QWidget> widget_;
};

}  // namespace quovex::app
