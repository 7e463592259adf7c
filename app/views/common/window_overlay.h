#pragma once

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/async/shared_future.h"

namespace quovex::app {

// A layer over the whole top-level window: a barrier of the caller's colour
// and one content widget. While open, nothing else in the window takes mouse,
// wheel, key or drop events, the window's keyboard shortcuts stay silent (they
// ask `isOpenOver`), and focus stays inside the content; it goes back where it
// was when the layer closes. Layers stack: the newest one takes the input and
// Escape closes only it.
class WindowOverlay : public QWidget {
    Q_OBJECT
  public:
    enum class Placement {
        // The content at its size hint (or `size`), centred, over the barrier.
        centred,
        // The content covers the window; the barrier is never pressed.
        fullWindow,
    };

    struct Options {
        QColor barrier = QColor(0, 0, 0, 138);
        Placement placement = Placement::centred;
        // A fixed size for centred content; empty: the content's size hint.
        QSize size;
        bool closeOnEscape = true;
        bool closeOnBarrierPress = true;
    };

    // Opens `content` over the window of `anchor` and returns the layer at once
    // (or nullptr, with `content` deleted, when there is no window to cover or
    // it is closing). The layer owns the content.
    static WindowOverlay* show(QWidget* anchor, QWidget* content, Options options);

    // Opens `content` and waits until it closes: the value it closed with, or
    // none for Escape, a barrier press, `dismiss` or the window going away.
    // None too when `anchor` is deleted meanwhile: check your own QPointer
    // after the await before touching yourself.
    static QCoro::Task<std::optional<QVariant>> open(QWidget* anchor, QWidget* content,
                                                     Options options);
    // The same, with the value read as a `T` (a value of another type is none).
    template <class T>
    static QCoro::Task<std::optional<T>> openFor(QWidget* anchor, QWidget* content,
                                                 Options options) {
        const std::optional<QVariant> value = co_await open(anchor, content, std::move(options));
        if (!value || !value->canConvert<T>()) {
            co_return std::nullopt;
        }
        co_return value->value<T>();
    }

    // The layer that holds `widget` (the content or anything inside it).
    static WindowOverlay* of(const QWidget* widget);
    // Whether any layer is open over the window of `widget`: the window's
    // keyboard shortcuts do nothing while one is.
    static bool isOpenOver(const QWidget* widget);
    // The newest layer over the window of `widget`.
    static WindowOverlay* topOver(const QWidget* widget);
    // How many layers exist in the whole application (tests check for leftovers).
    static int liveCount();

    ~WindowOverlay() override;

    QWidget* content() const { return content_; }
    const Options& options() const { return options_; }
    bool isClosed() const { return closed_; }

    // Closes with `value` (what `open` returns). Later calls do nothing.
    void finish(QVariant value);
    // Closes with no value.
    void dismiss();
    // Moves the focus into the content (where it was, or its first field).
    void focusContent();

    // A future of the outcome, ready once the layer closed.
    platform::SharedFuture<std::optional<QVariant>> result() const { return completer_.future(); }

  signals:
    // Once, when the layer closes (before it is deleted).
    void closed(bool hasValue);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    WindowOverlay(QWidget* window, QWidget* content, Options options);

    void place();
    void close(std::optional<QVariant> value);

    Options options_;
    QPointer<QWidget> content_;
    QPointer<QWidget> focusBefore_;
    platform::Completer<std::optional<QVariant>> completer_;
    bool closed_ = false;
};

}  // namespace quovex::app
