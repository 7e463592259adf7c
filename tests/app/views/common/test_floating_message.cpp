// The one message at the bottom of the window.
#include <QtTest>

#include <QPointer>

#include "app/theme/quovex_theme.h"
#include "app/views/common/floating_message.h"
#include "platform/async/fake_clock.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using namespace std::chrono_literals;

namespace {
// findChild searches all descendants by object name, so the message is found whichever widget
// under the window holds it.
QWidget* messageOf(QWidget& window) {
    return window.findChild<QWidget*>(QStringLiteral("floatingMessage"));
}
}  // namespace

class FloatingMessageTest : public QObject {
    Q_OBJECT
  private slots:
    void theMessageStaysForItsDurationAtTheBottom() {
        quovex::platform::FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        auto* view = new QWidget(&window);
        // The fake clock drives the three-second timeout, so the test advances time itself and
        // never waits.
        showFloatingMessage(view, QStringLiteral("Deprecated \"shot\""), 3s, std::nullopt, clock);
        QCOMPARE(floatingMessageText(view), QStringLiteral("Deprecated \"shot\""));
        QWidget* message = messageOf(window);
        QVERIFY(message);
        // The message sits 16 pixels above the window's bottom edge; QRect::bottom() is top +
        // height - 1, so 600 - 16 - 1 = 583.
        QCOMPARE(message->geometry().bottom(), 600 - 16 - 1);
        // Centred horizontally within one pixel to allow for rounding when the width is odd.
        QVERIFY(qAbs(message->geometry().center().x() - 400) <= 1);
        clock.advance(2999ms);
        QVERIFY(floatingMessageText(view).has_value());
        // The one millisecond more reaches exactly 3 s, which hides the message.
        clock.advance(1ms);
        QCOMPARE(floatingMessageText(view), std::nullopt);
        // Flushes deferred deletes, after which the hidden message widget no longer exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!messageOf(window));
    }

    void aNewMessageReplacesTheShownOne() {
        quovex::platform::FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        showFloatingMessage(&window, QStringLiteral("first"), 4s, std::nullopt, clock);
        QPointer<QWidget> first = messageOf(window);
        showFloatingMessage(&window, QStringLiteral("second"), 2s, std::nullopt, clock);
        // No deferred deletes were flushed, yet the QPointer is null, so the first message was
        // destroyed at once and not merely hidden.
        QVERIFY(!first);
        QCOMPARE(window.findChildren<QWidget*>(QStringLiteral("floatingMessage")).size(), 1);
        QCOMPARE(floatingMessageText(&window), QStringLiteral("second"));
        // The replaced message's time no longer counts.
        clock.advance(2s);
        // After 2 s the second message's own duration has run out; the first one's 4 s play no
        // part.
        QCOMPARE(floatingMessageText(&window), std::nullopt);
    }

    void aViewThatIsGoneShowsNothing() {
        QPointer<QWidget> gone;
        // A null QPointer makes the call show nothing; the test then finds no message on an
        // unrelated window.
        showFloatingMessage(gone, QStringLiteral("late"));
        QWidget window;
        QCOMPARE(floatingMessageText(&window), std::nullopt);
    }

    void theMessageFollowsTheWindowsSize() {
        quovex::platform::FakeClock clock;
        QWidget window;
        window.resize(800, 600);
        window.show();
        showFloatingMessage(&window, QStringLiteral("Refreshing"), 2s, std::nullopt, clock);
        window.resize(1000, 700);
        QWidget* message = messageOf(window);
        // After the resize to 1000 x 700 the message moves: its bottom is 700 - 16 - 1 = 683 and
        // its centre x is 500.
        QCOMPARE(message->geometry().bottom(), 700 - 16 - 1);
        QVERIFY(qAbs(message->geometry().center().x() - 500) <= 1);
    }

    void looksRightInBothThemes_data() { quovex::test::addThemeRows(); }
    void looksRightInBothThemes() {
        const bool dark = quovex::test::applyRowTheme();
        quovex::platform::FakeClock clock;
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(600, 160);
        showFloatingMessage(&window,
                            QStringLiteral("Failed to restore: Exception: Client unavailable"), 4s,
                            std::nullopt, clock);
        const QImage image = messageOf(window)->grab().toImage();
        // A pixel 4 pixels in from the left edge, at half height, is the message's fill and must
        // equal the theme's menu background exactly.
        const QColor fill = image.pixelColor(4, image.height() / 2);
        QCOMPARE(fill.rgb(), QuovexTheme::of(&window).menuBackground.rgb());
        quovex::test::saveScreenshot(&window,
                                     dark ? "floating_message_dark" : "floating_message_light");
    }
};

QTEST_MAIN(FloatingMessageTest)
#include "test_floating_message.moc"
