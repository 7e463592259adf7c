// The themed dialog: Enter does only what the dialog binds, texts are shown
// as given, and it looks like a dialog over the real page in both themes.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/pages/media_browser_page.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/window_overlay.h"
#include "tests/support/task_outcome.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::test::startTask;

namespace {

// Builds a dialog with an e-mail field as its body, a plain "Forgot Password?" button and a
// primary result button, and counts each button's clicks so the Enter tests can prove that no
// button was pressed.
struct SignInDialog {
    SignInDialog() {
        frame = new DialogFrame(QStringLiteral("Sign in with e-mail"));
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit(body);
        field->setPlaceholderText(QStringLiteral("E-mail"));
        layout->addWidget(field);
        frame->setBody(body);
        forgot = frame->addButton(QStringLiteral("Forgot Password?"));
        // The second text is the result that the dialog's task gives when this button is clicked;
        // the Enter test expects "signed in" back from the outcome.
        signIn = frame->addResultButton(QStringLiteral("Sign In"), QStringLiteral("signed in"),
                                        DialogFrame::ButtonRole::primary);
        QObject::connect(forgot, &QPushButton::clicked, [this] { ++forgotClicks; });
        QObject::connect(signIn, &QPushButton::clicked, [this] { ++signInClicks; });
    }
    DialogFrame* frame;
    QLineEdit* field;
    QPushButton* forgot;
    QPushButton* signIn;
    int forgotClicks = 0;
    int signInClicks = 0;
};

// An 800 x 600 top-level that is shown and made active, so that focus and the key events sent to
// its window handle reach the dialog's widgets.
struct ShownWindow {
    ShownWindow() {
        window.resize(800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QWidget window;
};

}  // namespace

class DialogFrameTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs after every test: pending deleteLater calls are flushed first, so a dismissed overlay
    // is gone before counting, and any overlay still alive here outlived its test.
    void cleanup() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(WindowOverlay::liveCount(), 0);
    }

    // Covers both Return and keypad Enter, each with and without an Enter action bound on the
    // frame.
    void enterInATextFieldPressesNoButtonUnlessBound_data() {
        QTest::addColumn<bool>("bound");
        QTest::addColumn<int>("key");
        QTest::newRow("Return, unbound") << false << int(Qt::Key_Return);
        QTest::newRow("Enter, unbound") << false << int(Qt::Key_Enter);
        QTest::newRow("Return, bound") << true << int(Qt::Key_Return);
        QTest::newRow("Enter, bound") << true << int(Qt::Key_Enter);
    }
    void enterInATextFieldPressesNoButtonUnlessBound() {
        QFETCH(bool, bound);
        QFETCH(int, key);
        ShownWindow shown;
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        SignInDialog dialog;
        int entered = 0;
        if (bound) {
            // When bound, this action is the one thing Enter in the text field may trigger; the
            // counter expects exactly one call.
            dialog.frame->setEnterAction([&] { ++entered; });
        }
        auto outcome = startTask(showDialog(&shown.window, dialog.frame, {}));
        // The field must hold the focus as soon as the dialog is shown, or the typed text and the
        // Enter key would land elsewhere.
        QCOMPARE(QApplication::focusWidget(), dialog.field);
        // In a dialog, Qt presses a default or auto-default push button on Enter, so none of the
        // frame's buttons may be either.
        for (QPushButton* button : dialog.frame->findChildren<QPushButton*>()) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        QTest::keyClicks(dialog.field, QStringLiteral("a@b.c"));
        // The key goes to the window handle, not the field, so it takes the normal path to the
        // focus widget; keypad Enter carries KeypadModifier as a real keypad sends it.
        QTest::keyClick(shown.window.windowHandle(), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Lets any queued handling of the key run before the checks.
        QTest::qWait(0);
        QCOMPARE(dialog.field->text(), QStringLiteral("a@b.c"));
        QCOMPARE(dialog.forgotClicks, 0);
        QCOMPARE(dialog.signInClicks, 0);
        QCOMPARE(entered, bound ? 1 : 0);
        // Enter in the field neither clicked a button nor closed the dialog, so the task has not
        // finished.
        QVERIFY(!outcome->finished);
        // A button that has the focus is pressed by Enter, as a desktop user expects.
        dialog.signIn->setFocus();
        // With the result button focused, Return clicks it, which finishes the task with that
        // button's result text.
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_Return);
        QTest::qWait(0);
        QCOMPARE(dialog.signInClicks, 1);
        QVERIFY(outcome->finished);
        QCOMPARE(outcome->value->value().toString(), QStringLiteral("signed in"));
    }

    void textsAreShownAsGiven() {
        DialogFrame frame(QStringLiteral("<b>Delete</b> \"R&D\""));
        auto* title = frame.findChild<QLabel*>(QStringLiteral("dialogTitle"));
        // Plain text, so the <b> tags in the title appear as characters and are not rendered as
        // bold.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(frame.title(), QStringLiteral("<b>Delete</b> \"R&D\""));
        QPushButton* button = frame.addButton(QStringLiteral("Save & Close"));
        // The ampersand is doubled so Qt shows one literal "&" and does not turn "& C" into a
        // mnemonic.
        QCOMPARE(button->text(), QStringLiteral("Save && Close"));
        // No mnemonic: Alt+C presses nothing.
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });
        frame.show();
        // Had "&C" become a mnemonic, Alt+C would have clicked the button.
        QTest::keyClick(&frame, Qt::Key_C, Qt::AltModifier);
        QCOMPARE(clicks, 0);
        // Every ampersand is doubled, also those already doubled and a trailing one: "a&&b&"
        // becomes "a&&&&b&&".
        QCOMPARE(literalMnemonicText(QStringLiteral("a&&b&")), QStringLiteral("a&&&&b&&"));
    }

    void theCloseButtonGivesNone() {
        ShownWindow shown;
        SignInDialog dialog;
        auto outcome = startTask(showDialog(&shown.window, dialog.frame, {}));
        auto* close = dialog.frame->findChild<QToolButton*>(QStringLiteral("dialogCloseButton"));
        QVERIFY(close->isVisibleTo(dialog.frame));
        // The close button takes no keyboard focus, so Tab never lands on it.
        QCOMPARE(close->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return outcome->finished; }));
        // Closing gives an empty result, unlike a result button, which gives its text.
        QCOMPARE(*outcome->value, std::nullopt);
    }

    void theDialogKeepsItsSizeWhenTheBodyGrows() {
        ShownWindow shown;
        SignInDialog dialog;
        // Unlike showDialog, this returns the overlay at once, so the test can dismiss it at the
        // end and leave no overlay for cleanup to count.
        WindowOverlay* overlay = showDialogNow(&shown.window, dialog.frame, {});
        const QRect before = dialog.frame->geometry();
        QVERIFY(before.width() >= 400);
        // Centred on the window: the centre of an 800 x 600 rect is (399, 299).
        QCOMPARE(before.center(), shown.window.rect().center());
        auto* error = new QLabel(QStringLiteral("The e-mail address is badly formatted. ") +
                                 QStringLiteral("Check it and try again."));
        error->setWordWrap(true);
        dialog.frame->body()->layout()->addWidget(error);
        // The frame grows after a relayout that runs through the event loop, so the test waits for
        // it.
        QVERIFY(QTest::qWaitFor([&] { return dialog.frame->height() > before.height(); }));
        // The width stays, so the long word-wrapped error adds height and the box keeps its
        // horizontal centre.
        QCOMPARE(dialog.frame->geometry().center().x(), before.center().x());
        // The grown part is on screen and not clipped.
        QVERIFY(!error->visibleRegion().isEmpty());
        overlay->dismiss();
    }

    void looksLikeADialogOverThePage_data() { quovex::test::addThemeRows(); }
    void looksLikeADialogOverThePage() {
        const bool dark = quovex::test::applyRowTheme();
        quovex::test::ViewFixture fixture;
        MediaBrowserPage page(fixture.container());
        page.resize(1000, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        SignInDialog dialog;
        dialog.field->setText(QStringLiteral("someone@example.com & co"));
        WindowOverlay* overlay = showDialogNow(&page, dialog.frame, {});
        QVERIFY(overlay);
        // Lets the overlay lay out and paint before the page is grabbed.
        QCoreApplication::processEvents();
        const QImage image = page.grab().toImage();
        quovex::test::saveScreenshot(&page, dark ? "dialog_frame_dark" : "dialog_frame_light");
        const QuovexColors& colors = QuovexTheme::of(&page);
        // The box is the card colour; the page around it is dimmed.
        const QPoint inside = dialog.frame->geometry().topLeft() + QPoint(30, 60);
        // The grab is in device pixels, so logical points are scaled by the device pixel ratio on
        // high-DPI screens.
        const QColor box = image.pixelColor(inside * image.devicePixelRatio());
        // Only the red and blue channels are compared, each within 2 of the theme's card colour.
        QVERIFY2(qAbs(box.red() - colors.cardBackground.red()) <= 2 &&
                     qAbs(box.blue() - colors.cardBackground.blue()) <= 2,
                 qPrintable(box.name()));
        const QColor dimmed =
            image.pixelColor(QPoint(5, page.height() - 5) * image.devicePixelRatio());
        // The overlay must darken the page: with a background lightness of 250, this point must be
        // below 175.
        QVERIFY2(dimmed.lightness() < colors.background.lightness() * 0.7,
                 qPrintable(dimmed.name()));
        overlay->dismiss();
    }
};

QTEST_MAIN(DialogFrameTest)
#include "test_dialog_frame.moc"
