// The layer over the window: what closes it, what it keeps from the page
// while open, where focus goes, how layers stack and what is left when the
// opener or the window goes away. Input is sent as the window system sends
// it (to the QWindow) and also straight at the page's widgets.
#include <QtTest>

#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <map>
#include <memory>

#include "app/views/common/dialog_frame.h"
#include "app/views/common/window_overlay.h"
#include "tests/support/task_outcome.h"

using namespace quovex::app;
using quovex::test::startTask;

namespace {

// A page that counts every input event it is given.
class CountingPage : public QWidget {
  public:
    // Strong focus and accepted drops mean the page would take keys and drops if they reached it,
    // so a zero count shows the layer withheld them rather than the page refusing.
    explicit CountingPage(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
    }
    // Keyed by event type; operator[] creates a zero entry, so reading a type never seen gives 0.
    std::map<QEvent::Type, int> counts;
    // Sums over every type; tests compare it with 0 to show no input at all got through.
    int total() const {
        int sum = 0;
        for (const auto& [type, count] : counts) {
            sum += count;
        }
        return sum;
    }

  protected:
    // Counted events are accepted and consumed, so they go no further up the parent chain; all
    // other events keep the default handling that showing, painting and focus need.
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::ContextMenu:
                ++counts[event->type()];
                event->accept();
                return true;
            default:
                return QWidget::event(event);
        }
    }
};

// A shown, active window: a counting page with a text field that has the focus.
struct Window {
    // `translucent`: the application's own window, which paints no fill.
    explicit Window(bool translucent = false) {
        // The unique_ptr owns the top-level widget; the page and field belong to it through their
        // Qt parents.
        widget = std::make_unique<QWidget>();
        widget->setAttribute(Qt::WA_TranslucentBackground, translucent);
        widget->resize(800, 600);
        // The page fills the window, so any point lands on the page unless a layer lies over it.
        page = new CountingPage(widget.get());
        page->setGeometry(widget->rect());
        field = new QLineEdit(page);
        field->setObjectName(QStringLiteral("pageField"));
        field->setGeometry(20, 20, 200, 30);
        widget->show();
        // Activation and focus are only requested here; ready() waits for both to take effect.
        QApplication::setActiveWindow(widget.get());
        field->setFocus();
    }
    bool ready() const {
        // True once the window is active and the page's field holds focus, the starting state
        // every test relies on.
        return QTest::qWaitForWindowActive(widget.get()) && QApplication::focusWidget() == field;
    }
    QWindow* handle() const { return widget->windowHandle(); }
    // A press and release at `widget`'s centre, through the window system.
    void clickAt(QWidget* target) const {
        // Maps the target's centre into window coordinates and clicks the QWindow, so the press is
        // routed as a real one, landing on whatever covers the target.
        QTest::mouseClick(handle(), Qt::LeftButton, {},
                          target->mapTo(widget.get(), target->rect().center()));
    }

    std::unique_ptr<QWidget> widget;
    CountingPage* page = nullptr;
    QLineEdit* field = nullptr;
};

// A dialog with a text field, a button closing it with 7 and one doing nothing.
DialogFrame* sampleDialog(const QString& name = QStringLiteral("dialog")) {
    // "Nothing" is added without a result, so it never ends the dialog; only OK ends it, with 7.
    // The object name tells stacked dialogs apart.
    auto* frame = new DialogFrame(QStringLiteral("Title"));
    frame->setObjectName(name);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("dialogField"));
    frame->setBody(field);
    frame->addButton(QStringLiteral("Nothing"));
    frame->addResultButton(QStringLiteral("OK"), 7, DialogFrame::ButtonRole::primary)
        ->setObjectName(QStringLiteral("ok"));
    return frame;
}

void deliverPostedDeletes() {
    // Closed layers are removed through deleteLater; sending the posted deferred deletes lets
    // liveCount and QPointer checks see them gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The four ways a test tries to end a layer.
enum class Action { escape, barrierPress, closeButton, contentResult };

}  // namespace

// Registers Action so it can serve as a test data column.
Q_DECLARE_METATYPE(Action)

class WindowOverlayTest : public QObject {
    Q_OBJECT
  private slots:
    // Every test must leave no layer alive once pending deletes are delivered.
    void cleanup() {
        deliverPostedDeletes();
        QCOMPARE(WindowOverlay::liveCount(), 0);
    }

    // Escape and a barrier press close only a closable layer; hasValue is true only for the OK
    // button's 7.
    void whatClosesTheLayer_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("closable");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("hasValue");
        for (const bool closable : {true, false}) {
            const char* tag = closable ? "closable" : "not closable";
            QTest::addRow("Escape, %s", tag) << Action::escape << closable << closable << false;
            QTest::addRow("barrier press, %s", tag)
                << Action::barrierPress << closable << closable << false;
            // The close button and the content's own result are the content's
            // choice, whatever the layer allows.
            QTest::addRow("close button, %s", tag)
                << Action::closeButton << closable << true << false;
            QTest::addRow("content's result, %s", tag)
                << Action::contentResult << closable << true << true;
        }
    }
    void whatClosesTheLayer() {
        QFETCH(Action, action);
        QFETCH(bool, closable);
        QFETCH(bool, closes);
        QFETCH(bool, hasValue);
        Window window;
        QVERIFY(window.ready());
        DialogFrame* frame = sampleDialog();
        // startTask runs the coroutine; `outcome` records whether it finished and what it
        // returned.
        auto outcome = startTask(showDialog(
            window.page, frame, {.closeOnEscape = closable, .closeOnBarrierPress = closable}));
        // Guarded, since the layer deletes itself some time after closing.
        QPointer<WindowOverlay> overlay = WindowOverlay::of(frame);
        QVERIFY(overlay);
        auto* dialogField = frame->findChild<QLineEdit*>(QStringLiteral("dialogField"));
        // Opening moves focus into the dialog's field.
        QCOMPARE(QApplication::focusWidget(), dialogField);
        switch (action) {
            case Action::escape:
                QTest::keyClick(window.handle(), Qt::Key_Escape);
                break;
            case Action::barrierPress:
                // A point at the window's left edge, on the barrier and away from the centred
                // dialog.
                QTest::mouseClick(window.handle(), Qt::LeftButton, {}, QPoint(10, 300));
                break;
            case Action::closeButton:
                window.clickAt(frame->findChild<QToolButton*>(QStringLiteral("dialogCloseButton")));
                break;
            case Action::contentResult:
                window.clickAt(frame->findChild<QPushButton*>(QStringLiteral("ok")));
                break;
        }
        // A zero wait and an event pass let a queued close and the coroutine's resumption run
        // before the checks.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(outcome->finished, closes);
        // Whatever was pressed, none of it reached the page.
        QCOMPARE(window.page->total(), 0);
        if (!closes) {
            // A refused close leaves the layer up, registered over the page and still holding
            // focus.
            QVERIFY(overlay && overlay->isVisible());
            QVERIFY(WindowOverlay::isOpenOver(window.page));
            QCOMPARE(QApplication::focusWidget(), dialogField);
            // dismiss ends even an unclosable layer and its task, and focus goes back to the
            // page's field.
            overlay->dismiss();
            QTest::qWait(0);
            QVERIFY(outcome->finished);
            QCOMPARE(QApplication::focusWidget(), window.field);
            return;
        }
        // The close button ends with no value; OK ends with 7.
        QCOMPARE(outcome->value->has_value(), hasValue);
        if (hasValue) {
            QCOMPARE(outcome->value->value().toInt(), 7);
        }
        QVERIFY(!WindowOverlay::isOpenOver(window.page));
        QCOMPARE(QApplication::focusWidget(), window.field);
        // The layer lingers until its deferred delete runs.
        deliverPostedDeletes();
        QVERIFY(!overlay);
    }

    void thePageTakesNoInputWhileTheLayerIsOpen() {
        Window window;
        QVERIFY(window.ready());
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), window.widget.get());
        int shortcutFired = 0;
        connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });
        QTest::keyClick(window.handle(), Qt::Key_F, Qt::ControlModifier);
        // The shortcut fires before the layer opens, so its silence later is the layer's doing.
        QCOMPARE(shortcutFired, 1);
        // (The Control key's own press reached the page through its field.)
        window.page->counts.clear();

        WindowOverlay* overlay =
            WindowOverlay::show(window.page, sampleDialog(), {.closeOnBarrierPress = false});
        QVERIFY(overlay);
        // Near the bottom of the 800×600 window, below the dialog: childAt shows the layer covers
        // the page there.
        const QPoint overPage(400, 580);
        QVERIFY(window.widget->childAt(overPage) == overlay);
        // As the window system delivers them.
        QTest::mouseClick(window.handle(), Qt::LeftButton, {}, overPage);
        QTest::mouseDClick(window.handle(), Qt::LeftButton, {}, overPage);
        QTest::mouseClick(window.handle(), Qt::RightButton, {}, overPage);
        // The window's QWindow hands a wheel to the widget under the pointer.
        QWheelEvent windowWheel(QPointF(overPage), window.handle()->mapToGlobal(QPointF(overPage)),
                                QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                Qt::NoScrollPhase, false);
        // Sent to the QWindow like the clicks above, which passes it on by pointer position.
        QGuiApplication::sendEvent(window.handle(), &windowWheel);
        QTest::keyClick(window.handle(), Qt::Key_A);
        QTest::keyClick(window.handle(), Qt::Key_F, Qt::ControlModifier);
        // Straight at the page and its field.
        QTest::keyClick(window.page, Qt::Key_B);
        QTest::keyClick(window.field, Qt::Key_C);
        QTest::mouseClick(window.page, Qt::LeftButton, {}, QPoint(300, 300));
        QTest::mouseClick(window.field, Qt::LeftButton);
        QWheelEvent wheel(QPointF(300, 300), QPointF(300, 300), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.page, &wheel);
        QMimeData mime;
        mime.setText(QStringLiteral("dropped"));
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window.page, &enter);
        QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.page, &drop);

        // Nothing counted, nothing typed into the field and the shortcut not fired a second time.
        QCOMPARE(window.page->total(), 0);
        QCOMPARE(window.field->text(), QString());
        QCOMPARE(shortcutFired, 1);
        // The key typed while open went to the dialog.
        auto* dialogField = overlay->findChild<QLineEdit*>(QStringLiteral("dialogField"));
        // Only the A sent through the window reached the dialog's field, as lower case since no
        // Shift was held; B and C went straight at the page's widgets.
        QCOMPARE(dialogField->text(), QStringLiteral("a"));
        // Also true for the field, being inside the page.
        QVERIFY(WindowOverlay::isOpenOver(window.field));
        QVERIFY(overlay->isVisible());

        overlay->dismiss();
        // After dismiss the same kinds of input work again: the D is typed, the shortcut fires a
        // second time and the press is counted once.
        QTest::keyClick(window.handle(), Qt::Key_D);
        QTest::keyClick(window.handle(), Qt::Key_F, Qt::ControlModifier);
        QTest::mouseClick(window.handle(), Qt::LeftButton, {}, overPage);
        QCOMPARE(window.page->counts[QEvent::MouseButtonPress], 1);
        QCOMPARE(window.field->text(), QStringLiteral("d"));
        QCOMPARE(shortcutFired, 2);
    }

    void tabCyclesInsideTheLayer() {
        Window window;
        QVERIFY(window.ready());
        // Three focusable widgets in a plain content widget; opening the layer gives focus to the
        // first.
        auto* content = new QWidget;
        auto* first = new QLineEdit(content);
        auto* second = new QPushButton(QStringLiteral("two"), content);
        auto* third = new QLineEdit(content);
        first->move(0, 0);
        second->move(0, 40);
        third->move(0, 80);
        content->resize(200, 120);
        WindowOverlay::show(window.page, content, {});
        QCOMPARE(QApplication::focusWidget(), first);
        QList<QWidget*> seen;
        // Six Tabs go round twice: after the last widget focus wraps to the first instead of
        // leaving the layer.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(window.handle(), Qt::Key_Tab);
            seen.append(QApplication::focusWidget());
        }
        QCOMPARE(seen, (QList<QWidget*>{second, third, first, second, third, first}));
        seen.clear();
        // Backtab from the first widget wraps to the last, then walks back.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window.handle(), Qt::Key_Backtab, Qt::ShiftModifier);
            seen.append(QApplication::focusWidget());
        }
        QCOMPARE(seen, (QList<QWidget*>{third, second, first}));
        // Focus moved to the page by a program comes back into the layer.
        window.field->setFocus();
        // The focus is taken back, possibly on a later event, so the test waits for it.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() != window.field; }));
        // Compared by layer, since which widget inside it gets focus is not fixed.
        QVERIFY(WindowOverlay::of(QApplication::focusWidget()) == WindowOverlay::of(first));
    }

    void escapeClosesOnlyTheTopLayer() {
        Window window;
        QVERIFY(window.ready());
        DialogFrame* settings = sampleDialog(QStringLiteral("settings"));
        // The lower layer, over the page.
        auto below = startTask(showDialog(window.page, settings, {}));
        auto* settingsField = settings->findChild<QLineEdit*>(QStringLiteral("dialogField"));
        QCOMPARE(QApplication::focusWidget(), settingsField);
        DialogFrame* confirmation = sampleDialog(QStringLiteral("confirmation"));
        // Opened from the lower dialog's field, so this one stacks above it.
        auto above = startTask(showDialog(settingsField, confirmation, {}));
        QCOMPARE(WindowOverlay::topOver(window.page), WindowOverlay::of(confirmation));
        // The top layer covers at least everything the lower one covers.
        QVERIFY(WindowOverlay::of(confirmation)
                    ->geometry()
                    .contains(WindowOverlay::of(settings)->geometry()));
        // The layer below takes no input either.
        QTest::keyClick(settingsField, Qt::Key_X);
        QCOMPARE(settingsField->text(), QString());
        // Clicking OK on the lower dialog ends nothing either.
        QTest::mouseClick(settings->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        QTest::qWait(0);
        QVERIFY(!below->finished);

        // Escape ends only the top layer, and focus goes back to its opener, the lower dialog's
        // field.
        QTest::keyClick(window.handle(), Qt::Key_Escape);
        QTest::qWait(0);
        QVERIFY(above->finished);
        QVERIFY(!below->finished);
        QCOMPARE(WindowOverlay::topOver(window.page), WindowOverlay::of(settings));
        QCOMPARE(QApplication::focusWidget(), settingsField);

        // The second Escape ends the lower layer with no value, and focus goes back to the page.
        QTest::keyClick(window.handle(), Qt::Key_Escape);
        QTest::qWait(0);
        QVERIFY(below->finished);
        QCOMPARE(*below->value, std::nullopt);
        QCOMPARE(QApplication::focusWidget(), window.field);
    }

    void anOpenerDeletedWhileItWaitsGetsNothing() {
        Window window;
        QVERIFY(window.ready());
        // Counted before the opener exists, so after its deletion and the pending deletes the
        // count must match exactly, with no dialog widget left over.
        const qsizetype widgetsBefore = QApplication::allWidgets().size();
        auto* opener = new QPushButton(QStringLiteral("Open"), window.page);
        QPointer<QWidget> guard(opener);
        bool touched = false;
        // After the await the coroutine reads `guard` to tell whether its opener survived;
        // `touched` would show it carried on as if it had.
        auto waiting = [&]() -> QCoro::Task<int> {
            const std::optional<QVariant> value = co_await showDialog(opener, sampleDialog(), {});
            if (!guard) {
                co_return -1;
            }
            touched = true;
            co_return value ? 1 : 0;
        };
        auto outcome = startTask(waiting());
        QCOMPARE(WindowOverlay::liveCount(), 1);
        // Deleting the opener must end the wait, with the coroutine taking the -1 path.
        delete opener;
        QVERIFY(QTest::qWaitFor([&] { return outcome->finished; }));
        QCOMPARE(*outcome->value, -1);
        QVERIFY(!touched);
        deliverPostedDeletes();
        QCOMPARE(WindowOverlay::liveCount(), 0);
        QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
        // Focus returns to the page's field, not to the deleted opener.
        QCOMPARE(QApplication::focusWidget(), window.field);
    }

    void theWindowGoingAwayTakesEveryLayer_data() {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("closed") << false;
        QTest::newRow("deleted") << true;
    }
    void theWindowGoingAwayTakesEveryLayer() {
        QFETCH(bool, deleted);
        // Widget and top-level counts before the window exists, to be matched at the end.
        const qsizetype widgetsBefore = QApplication::allWidgets().size();
        const qsizetype windowsBefore = QApplication::topLevelWidgets().size();
        auto window = std::make_unique<Window>();
        QVERIFY(window->ready());
        DialogFrame* first = sampleDialog();
        auto below = startTask(showDialog(window->page, first, {.closeOnEscape = false}));
        // A second layer opened from the first dialog and closable neither by Escape nor by the
        // barrier: only the window's going can end it.
        auto above = startTask(WindowOverlay::open(
            first, new QLineEdit, {.closeOnEscape = false, .closeOnBarrierPress = false}));
        QCOMPARE(WindowOverlay::liveCount(), 2);
        // Deleting the window and closing it must both end every layer with no value.
        if (deleted) {
            window.reset();
        } else {
            QVERIFY(window->widget->close());
        }
        QVERIFY(QTest::qWaitFor([&] { return below->finished && above->finished; }));
        QCOMPARE(*below->value, std::nullopt);
        QCOMPARE(*above->value, std::nullopt);
        deliverPostedDeletes();
        QCOMPARE(WindowOverlay::liveCount(), 0);
        if (!deleted) {
            // A closed window takes no new layer either.
            QPointer<QWidget> content = new QLineEdit;
            // A closed window is refused: show returns null and the content it was given is
            // deleted.
            QVERIFY(!WindowOverlay::show(window->page, content, {}));
            QVERIFY(!content);
            QVERIFY(window->widget->findChildren<WindowOverlay*>().isEmpty());
            // The window is deleted here so the counts below can match.
            window.reset();
        }
        QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    }

    void aLayerOpenedWhileTheWindowClosesIsRefused() {
        Window window;
        QVERIFY(window.ready());
        const qsizetype widgetsBefore = QApplication::allWidgets().size();
        // Something reacting to the close (a coroutine resuming, a view
        // saving) tries to open a dialog while the window goes.
        std::shared_ptr<quovex::test::TaskOutcome<std::optional<QVariant>>> late;
        // An event filter that calls onClose during the Close event and returns false, so the
        // close still goes ahead.
        class CloseWatch : public QObject {
          public:
            std::function<void()> onClose;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Close) {
                    onClose();
                }
                return false;
            }
        } watch;
        // Runs inside the close, so the dialog task starts while the window is going.
        watch.onClose = [&] { late = startTask(showDialog(window.page, sampleDialog(), {})); };
        window.widget->installEventFilter(&watch);
        QVERIFY(window.widget->close());
        // Set synchronously by the filter during close().
        QVERIFY(late);
        QVERIFY(QTest::qWaitFor([&] { return late->finished; }));
        // Refused: the task ends with no value, and no layer or widget is left.
        QCOMPARE(*late->value, std::nullopt);
        deliverPostedDeletes();
        QCOMPARE(WindowOverlay::liveCount(), 0);
        QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
        // Detached before `watch`, declared after the window, is destroyed at the end of the
        // scope.
        window.widget->removeEventFilter(&watch);
    }

    void theLayerFollowsTheWindowAndCentresItsContent() {
        Window window;
        QVERIFY(window.ready());
        auto* content = new QWidget;
        WindowOverlay* overlay =
            WindowOverlay::show(window.page, content, {.size = QSize(300, 200)});
        // The layer takes the window's whole rect.
        QCOMPARE(overlay->geometry(), window.widget->rect());
        // Centred: ((800 − 300) / 2, (600 − 200) / 2) = (250, 200).
        QCOMPARE(content->geometry(), QRect(250, 200, 300, 200));
        window.widget->resize(1000, 700);
        // The layer follows the resize and recentres the content: ((1000 − 300) / 2, (700 − 200) /
        // 2) = (350, 250).
        QCOMPARE(overlay->geometry(), QRect(0, 0, 1000, 700));
        QCOMPARE(content->geometry(), QRect(350, 250, 300, 200));
        // Content without a layout (no size hint) keeps the size it was given.
        auto* sized = new QWidget;
        sized->resize(120, 80);
        WindowOverlay* plain = WindowOverlay::show(window.page, sized, {});
        // ((1000 − 120) / 2, (700 − 80) / 2) = (440, 310), at the size it was given.
        QCOMPARE(sized->geometry(), QRect(440, 310, 120, 80));
        plain->dismiss();
        auto* full = new QWidget;
        WindowOverlay* layer = WindowOverlay::show(
            window.page, full, {.placement = WindowOverlay::Placement::fullWindow});
        // fullWindow gives the content the whole 1000×700 layer.
        QCOMPARE(full->geometry(), QRect(0, 0, 1000, 700));
        // A press on full-window content is the content's, never the barrier's.
        QTest::mouseClick(window.handle(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!layer->isClosed());
        layer->dismiss();
        // Both remaining layers are dismissed so cleanup finds none.
        overlay->dismiss();
    }

    void theBarrierIsPaintedInTheCallersColour_data() {
        QTest::addColumn<bool>("translucent");
        // The translucent row's window paints no fill, so only the page's white lies under the
        // barrier.
        QTest::newRow("opaque window") << false;
        QTest::newRow("translucent window") << true;
    }
    void theBarrierIsPaintedInTheCallersColour() {
        QFETCH(bool, translucent);
        Window window(translucent);
        QVERIFY(window.ready());
        // The page paints plain white, so the barrier's blend over it has a known result.
        window.page->setAutoFillBackground(true);
        QPalette palette = window.page->palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.page->setPalette(palette);
        auto* content = new QWidget;
        WindowOverlay* overlay = WindowOverlay::show(
            window.page, content, {.barrier = QColor(255, 0, 0, 128), .size = QSize(100, 100)});
        const QImage image = window.widget->grab().toImage();
        // At the left edge, outside the centred 100×100 content.
        const QColor barrier = image.pixelColor(10, 300);
        // Red at alpha 128 over white keeps red at 255 and brings green to about 255 × (255 − 128)
        // / 255 = 127; two steps of slack allow for rounding.
        QVERIFY2(barrier.red() == 255 && qAbs(barrier.green() - 127) <= 2,
                 qPrintable(barrier.name()));
        overlay->dismiss();
    }
};

QTEST_MAIN(WindowOverlayTest)
#include "test_window_overlay.moc"
