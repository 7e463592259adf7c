/*
 * Tour step for the header's account button. It waits for either the sign-in button or the avatar,
 * goes through the e-mail dialog when signed out, then opens the account menu and copies its image
 * into the window so the picture includes it. Widgets are found by object name among visible
 * children; the menu, a top-level popup, is searched among the application's top-level widgets.
 * Without a demo e-mail or an emulator host, the step ends with the filled-in dialog as its
 * picture.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "app/demo/demo_tour.h"

namespace quovex::app {

namespace {

using namespace std::chrono_literals;

// Returns the first visible child of type T with this object name; hidden widgets of the same name
// are skipped.
template <class T>
T* shown(QWidget* window, const char* name) {
    for (T* widget : window->findChildren<T*>(QString::fromLatin1(name))) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// A popup menu is a top-level widget, so it is matched among the application's top-level widgets
// by object name and visibility.
QMenu* openAccountMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget);
            menu && menu->objectName() == QLatin1String("accountMenu") && menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

// A popup is a window of its own, outside the window's picture: its image is
// laid over the window where it opened, for the picture only.
void drawIntoWindow(QWidget* window, QMenu* menu) {
    auto* copy = new QLabel(window);
    copy->setPixmap(menu->grab());
    // A top-level popup's pos() is global; mapped into the window, it gives where the copy goes.
    QPoint at = window->mapFromGlobal(menu->pos());
    // The copy is clamped horizontally to stay inside the window. With a window 800 wide and a
    // menu 200 wide, a menu at x 700 is drawn at 600; a menu wider than the window starts at 0.
    at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - menu->width())));
    copy->setGeometry(QRect(at, menu->size()));
    copy->show();
    copy->raise();
    // After 1.5 s the real menu closes and the copy is deleted. The QPointer covers a menu already
    // deleted elsewhere, and using the copy as context drops the timer if the copy goes first.
    QTimer::singleShot(1500, copy, [copy, menu = QPointer<QMenu>(menu)] {
        if (menu) {
            menu->close();
        }
        copy->deleteLater();
    });
}

}  // namespace

// Opens the e-mail dialog from the account button, signs in with the demo's
// account (QUOVEX_DEMO_EMAIL, QUOVEX_DEMO_PASSWORD) and pictures the account
// menu; without an identity emulator it pictures the dialog instead.
QCoro::Task<std::optional<QString>> tourSignIn(TourContext& tour) {
    QWidget* window = tour.window();
    // Either button means the account state has loaded: signInButton when signed out, avatar when
    // signed in.
    const bool ready = co_await tour.waitUntil(
        [window] {
            return shown<QAbstractButton>(window, "signInButton") ||
                   shown<QAbstractButton>(window, "avatar");
        },
        30s);
    if (!ready) {
        co_return QStringLiteral("the account button did not show");
    }
    // Only the signed-out case goes through the dialog; a signed-in session goes straight to the
    // menu.
    if (auto* signIn = shown<QAbstractButton>(window, "signInButton")) {
        signIn->click();
        if (!co_await tour.waitUntil(
                [window] { return shown<QWidget>(window, "emailLoginDialog"); }, 5s)) {
            co_return QStringLiteral("the sign-in dialog did not open");
        }
        const QString email = qEnvironmentVariable("QUOVEX_DEMO_EMAIL");
        const QString password = qEnvironmentVariable("QUOVEX_DEMO_PASSWORD");
        auto* emailField = shown<QLineEdit>(window, "emailField");
        auto* passwordField = shown<QLineEdit>(window, "passwordField");
        if (!emailField || !passwordField) {
            co_return QStringLiteral("the sign-in dialog has no fields");
        }
        // A placeholder address fills the field when no demo e-mail is set, so the dialog's
        // picture shows typed text.
        emailField->setText(email.isEmpty() ? QStringLiteral("demo@example.com") : email);
        passwordField->setText(password);
        // Sign-in is tried only with both a demo e-mail and an emulator host set. Otherwise the
        // step succeeds here and the filled dialog is pictured.
        if (email.isEmpty() || qEnvironmentVariableIsEmpty("FIREBASE_AUTH_EMULATOR_HOST")) {
            // No identity service to sign in to: the dialog is the picture.
            co_await tour.pause(300ms);
            co_return std::nullopt;
        }
        shown<QPushButton>(window, "signInSubmit")->click();
        const bool signedIn = co_await tour.waitUntil(
            [window] { return shown<QAbstractButton>(window, "avatar") != nullptr; }, 60s);
        if (!signedIn) {
            // The dialog's visible error label, if any, supplies the reason.
            auto* error = shown<QLabel>(window, "loginError");
            co_return QStringLiteral("the demo account did not sign in: ") +
                (error ? error->text() : QStringLiteral("no answer"));
        }
    }
    // Settle time before the avatar is clicked, whether just signed in or signed in already.
    co_await tour.pause(500ms);
    shown<QAbstractButton>(window, "avatar")->click();
    if (!co_await tour.waitUntil([] { return openAccountMenu() != nullptr; }, 5s)) {
        co_return QStringLiteral("the account menu did not open");
    }
    co_await tour.pause(300ms);
    // The menu is looked up again after the pause; if it has closed, nothing is drawn and the step
    // still succeeds.
    if (QMenu* menu = openAccountMenu()) {
        drawIntoWindow(window, menu);
    }
    co_return std::nullopt;
}

}  // namespace quovex::app
