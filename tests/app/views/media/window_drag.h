#pragma once

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace quovex::test {

// A drag over a shown window, delivered as the platform delivers one: to the
// window, in window coordinates, so that Qt finds the drop target under the
// pointer and passes refused events outwards. Owns the payload.
class WindowDrag {
  public:
    WindowDrag(QWidget* window, QMimeData* data,
               Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
        : window_(window), data_(data), actions_(actions) {}
    ~WindowDrag() {
        if (inside_) {
            leave();
        }
    }

    QMimeData* data() const { return data_.get(); }

    // Moves the pointer to `local` of `over`; whether the target there takes the drag.
    bool moveTo(QWidget* over, QPoint local) {
        const QPoint at = window_->mapFromGlobal(over->mapToGlobal(local));
        if (!inside_) {
            inside_ = true;
            QDragEnterEvent enter(at, actions_, data_.get(), Qt::LeftButton, Qt::NoModifier);
            QGuiApplication::sendEvent(window_->windowHandle(), &enter);
        }
        QDragMoveEvent move(at, actions_, data_.get(), Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window_->windowHandle(), &move);
        return move.isAccepted();
    }

    // Drops at `local` of `over` after moving there; whether it was taken.
    bool dropAt(QWidget* over, QPoint local) {
        if (!moveTo(over, local)) {
            leave();
            return false;
        }
        const QPoint at = window_->mapFromGlobal(over->mapToGlobal(local));
        QDropEvent drop(at, actions_, data_.get(), Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window_->windowHandle(), &drop);
        inside_ = false;
        return drop.isAccepted();
    }

    void leave() {
        if (!inside_) {
            return;
        }
        inside_ = false;
        QDragLeaveEvent leave;
        QGuiApplication::sendEvent(window_->windowHandle(), &leave);
    }

  private:
    QWidget* window_;
    std::unique_ptr<QMimeData> data_;
    Qt::DropActions actions_;
    bool inside_ = false;
};

}  // namespace quovex::test
