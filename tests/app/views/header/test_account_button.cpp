// The account button and the e-mail sign-in dialog: the initial, the dialog's
// checks and texts, its links, and against the Firebase Authentication
// emulator signing in and out, a wrong password and the avatar's photo, also
// through the settings dialog's account section.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "app/providers/auth_providers.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/floating_message.h"
#include "app/views/common/network_image.h"
#include "app/views/common/window_overlay.h"
#include "app/views/header/account_button.h"
#include "app/views/settings/settings_dialog.h"
#include "platform/async/error_text.h"
#include "platform/async/event_loop.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/identity/firebase_auth.h"
#include "platform/prefs/in_memory_secure_store.h"
#include "platform/prefs/secure_store.h"
#include "tests/support/await_task.h"
#include "tests/support/firebase_auth_emulator.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::platform::identity::FirebaseAuth;
using quovex::test::FirebaseAuthEmulator;
using quovex::test::waitUntil;

namespace {

// One password shared by every emulator user that newUser() creates and by every sign-in with it.
const QString PASSWORD = QStringLiteral("correct horse 42");

// Turns a SharedFuture into a task, so awaitTask can block until it settles.
QCoro::Task<void> settled(quovex::platform::SharedFuture<void> future) {
    co_await future;
}

// A credential store that keeps entries but refuses to remove them, so that
// signing out fails.
class LockedStore : public quovex::platform::SecureStore {
  public:
    // Keeps the value, so a sign-in can be stored and read back.
    QCoro::Task<void> write(QString name, QString value) override {
        entries_[name] = value;
        co_return;
    }
    // Returns nullopt for a name that was never written.
    QCoro::Task<std::optional<QString>> read(QString name) override {
        const auto found = entries_.constFind(name);
        co_return found == entries_.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    // Every removal fails with this keyring message, which the sign-out rows expect to find in the
    // text the user is shown.
    QCoro::Task<void> remove(QString) override {
        throw quovex::platform::SecureStoreError("the keyring is locked");
        co_return;
    }

  private:
    QHash<QString, QString> entries_;
};

// A Firebase Authentication instance talking to `host` (the emulator, or a
// server that never answers), nobody signed in.
std::shared_ptr<FirebaseAuth> authAt(
    const QString& host, std::shared_ptr<quovex::platform::SecureStore> store =
                             std::make_shared<quovex::platform::InMemorySecureStore>()) {
    // A fresh environment holding only the emulator variable, so the instance talks to host
    // whatever the test process's own environment contains.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), host);
    auto auth =
        FirebaseAuth::create({"test-api-key", FirebaseAuthEmulator::PROJECT_ID}, std::move(store),
                             quovex::platform::systemClock(), environment);
    // Waits for the stored-sign-in restoration to settle, so each test starts with restoration
    // finished.
    quovex::test::awaitTask(settled(auth->restored()));
    return auth;
}

// The account button alone at the top of a window.
class AccountWindow {
  public:
    // The button is placed at the top right of a 640x520 window, which is made active and given
    // time to process events before any lookup.
    explicit AccountWindow(quovex::test::ViewFixture& fixture)
        : button(createUserAccountButton(fixture.container(), nullptr)) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(button, 0, Qt::AlignRight | Qt::AlignTop);
        layout->addStretch(1);
        window.resize(640, 520);
        window.show();
        QApplication::setActiveWindow(&window);
        quovex::platform::processPendingEvents();
    }

    template <class T = QWidget>
    T* find(const QString& name) const {
        return window.findChild<T*>(name);
    }
    bool shows(const QString& name) const {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
    DialogFrame* dialog() const {
        auto* frame = find<DialogFrame>("emailLoginDialog");
        return frame && frame->isVisible() ? frame : nullptr;
    }
    // The sign-in button may appear only after the auth state loads, so it is waited for before
    // the click. A dialog must be visible afterwards.
    void openDialog() {
        QVERIFY(waitUntil([&] { return shows("signInButton"); }));
        find<QAbstractButton>("signInButton")->click();
        QVERIFY(dialog());
    }
    void type(const QString& email, const QString& password) {
        find<QLineEdit>("emailField")->setText(email);
        find<QLineEdit>("passwordField")->setText(password);
    }
    // Empty when the error label is missing or hidden, so tests can compare against an empty
    // string.
    QString error() const {
        auto* label = find<QLabel>("loginError");
        return label && label->isVisibleTo(&window) ? label->text() : QString();
    }
    // The wait's result is ignored, so a menu that never shows comes back as null or hidden.
    // Callers check it with QVERIFY.
    QMenu* openMenu() {
        find<QAbstractButton>("avatar")->click();
        QMenu* menu = nullptr;
        waitUntil([&] {
            menu = find<QMenu>("accountMenu");
            return menu && menu->isVisible();
        });
        return menu;
    }
    // Matches an entry by its action data ("profile", "logout"), not by its visible text.
    static void choose(QMenu* menu, const QString& value) {
        for (QAction* action : menu->actions()) {
            if (action->data().toString() == value) {
                action->trigger();
                return;
            }
        }
        QFAIL(qPrintable("no menu entry " + value));
    }

    QWidget window;
    QWidget* button;
};

}  // namespace

class AccountButtonTest : public QObject {
    Q_OBJECT

    FirebaseAuthEmulator* emulator_ = nullptr;
    int users_ = 0;

    QString newUser(const QString& displayName = {}, const QString& photoUrl = {}) {
        const QString email = QStringLiteral("viewer%1@example.com").arg(++users_);
        emulator_->createUser(email, PASSWORD, displayName, photoUrl);
        return email;
    }

    // Serves a photo with `status` and signs in "grace", whose profile names it.
    std::shared_ptr<FirebaseAuth> graceWithPhoto(quovex::test::ScriptedHttpServer& server,
                                                 int status) {
        // A 64x64 green PNG is served only for status 200. Other statuses send an empty body under
        // an image content type.
        server.on(
            "*", "/me.png",
            {.status = status,
             .headers = {{"Content-Type", "image/png"}},
             .body = status == 200 ? quovex::test::solidPng({64, 64}, Qt::green) : QByteArray()});
        // Clears loaded images, so a photo fetched in an earlier row cannot stand in for this one.
        ImageLoader::instance().clearForTesting();
        const QString email = newUser("grace", server.url("/me.png"));
        auto auth = authAt(emulator_->host());
        quovex::test::awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD),
                                std::chrono::seconds(15));
        return auth;
    }

  private slots:
    // Resets to the dark theme before each test, so a theme applied by an earlier row does not
    // carry over.
    void init() { QuovexTheme::apply(QuovexTheme::darkTheme()); }
    // Dismisses overlays from the top one down over the active window, then waits until none is
    // alive, so no dialog or menu leaks into the next test.
    void cleanup() {
        while (WindowOverlay* top = WindowOverlay::topOver(QApplication::activeWindow())) {
            top->dismiss();
        }
        QTRY_COMPARE(WindowOverlay::liveCount(), 0);
    }

    // A given, non-empty name provides the initial. An empty or absent name falls back to the
    // e-mail, and with neither the initial is "U". The first character is kept whole and
    // upper-cased, whether it is an emoji or a letter followed by a combining accent.
    void theInitial_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("hasName");
        QTest::addColumn<QString>("initial");
        QTest::newRow("a lower-case name") << "ada"
                                           << "zed@example.com" << true << "A";
        QTest::newRow("an empty name: the e-mail") << ""
                                                   << "zed@example.com" << true << "Z";
        QTest::newRow("no name: the e-mail") << ""
                                             << "bob@example.com" << false << "B";
        QTest::newRow("neither") << ""
                                 << "" << false << "U";
        QTest::newRow("an emoji stays whole") << "\U0001F600 smile"
                                              << "" << true << "\U0001F600";
        QTest::newRow("a letter with a combining accent")
            << QString("e\u0301mile") << "" << true << QString("E\u0301");
    }
    void theInitial() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(bool, hasName);
        QFETCH(QString, initial);
        // hasName false passes nullopt, which is distinct from an empty name, and an empty e-mail
        // also becomes nullopt.
        const std::optional<QString> given = hasName ? std::optional(name) : std::nullopt;
        const std::optional<QString> mail = email.isEmpty() ? std::nullopt : std::optional(email);
        QCOMPARE(userInitial(given, mail), initial);
    }

    // Markup comes back escaped, so it shows as literal text. A 10000-character input is cut down
    // to under 2000 characters.
    void tooltipsShowTextLiterally() {
        QLabel probe;
        const QString tip = plainToolTip("<b>a&b</b>@example.com");
        QVERIFY(tip.contains("&lt;b&gt;a&amp;b&lt;/b&gt;"));
        QVERIFY(plainToolTip(QString(10000, 'x')).size() < 2000);
    }

    // The dialog's own checks, with Firebase disabled: nothing reaches a service.
    void theDialogWithoutFirebase() {
        quovex::platform::RecordingDesktop desktop;
        quovex::test::ViewFixture fixture({firebaseEnabledProvider.overrideWithValue(false)});
        AccountWindow account(fixture);
        account.openDialog();
        QLineEdit* password = account.find<QLineEdit>("passwordField");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The password field's last action toggles the echo mode: one trigger shows the text, and
        // the next hides it again.
        account.find<QLineEdit>("passwordField")->actions().last()->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        account.find<QLineEdit>("passwordField")->actions().last()->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        // Empty fields: the message, and the notifier is never asked.
        const auto before = fixture.container().read(authNotifierProvider);
        account.type("ada@example.com", "");
        account.find<QPushButton>("signInSubmit")->click();
        QCOMPARE(account.error(), QString("Please enter email and password"));
        QCOMPARE(fixture.container().read(authNotifierProvider).kind(), before.kind());

        // Enter in the e-mail field does nothing; in the password field it signs in.
        account.type("ada@example.com", "secret");
        // Return in the e-mail field leaves the earlier message in place and the dialog open.
        account.find<QLineEdit>("emailField")->setFocus();
        QTest::keyClick(account.find<QLineEdit>("emailField"), Qt::Key_Return);
        QCOMPARE(account.error(), QString("Please enter email and password"));
        QVERIFY(account.dialog());
        // Return in the password field submits. The expected text is obtained by calling the auth
        // service directly with Firebase disabled and capturing the exception it throws.
        QTest::keyClick(password, Qt::Key_Return);
        // The not-configured error has no "Exception: " to strip: shown whole.
        std::exception_ptr expected;
        try {
            quovex::test::awaitTask(
                fixture.container().read(authServiceProvider)->signInWithEmail("a", "b"));
        } catch (...) {
            expected = std::current_exception();
        }
        QVERIFY(expected);
        // Waits until the empty-field message has been replaced, then the shown text must equal
        // errorText of that same exception.
        QVERIFY(waitUntil([&] { return account.error() != "Please enter email and password"; }));
        QCOMPARE(account.error(), quovex::platform::errorText(expected));
        // After the failure, the dialog can be submitted again and keeps the typed e-mail.
        QVERIFY(account.find<QPushButton>("signInSubmit")->isEnabled());
        QCOMPARE(account.find<QLineEdit>("emailField")->text(), QString("ada@example.com"));

        // The links open the web site's pages.
        account.find<QPushButton>("forgotPassword")->click();
        account.find<QPushButton>("signUp")->click();
        QCOMPARE(desktop.openedUrls, (QList<QUrl>{QUrl("https://quovex.io/login/forgot-password"),
                                                  QUrl("https://quovex.io/login")}));
        quovex::test::saveScreenshot(&account.window, "login_dialog_error_dark");
    }

    // One row per theme. applyRowTheme() applies that row's theme and reports whether it is dark,
    // which picks the screenshot name.
    void looksRightInBothThemes_data() { quovex::test::addThemeRows(); }
    void looksRightInBothThemes() {
        const bool dark = quovex::test::applyRowTheme();
        quovex::test::ViewFixture fixture({firebaseEnabledProvider.overrideWithValue(false)});
        AccountWindow account(fixture);
        account.openDialog();
        account.type("ada@example.com", "secret");
        quovex::test::saveScreenshot(&account.window,
                                     dark ? "login_dialog_dark" : "login_dialog_light");
    }

    // A sign-in whose service never answers, and the dialog closed meanwhile.
    void closingTheDialogWhileSigningInDoesNoHarm() {
        // The sign-in path is answered silently, so the request stays in flight until the dialog
        // is closed.
        quovex::test::ScriptedHttpServer silent;
        QVERIFY(silent.listen());
        silent.on("*",
                  "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=test-api-key",
                  {.silent = true});
        auto auth = authAt(QStringLiteral("127.0.0.1:%1").arg(silent.port()));
        quovex::test::ViewFixture fixture({firebaseAuthProvider.overrideWithValue(auth)});
        AccountWindow account(fixture);
        account.openDialog();
        account.type("ada@example.com", PASSWORD);
        account.find<QPushButton>("signInSubmit")->click();
        // The submit button is disabled while the request is outstanding.
        QVERIFY(!account.find<QPushButton>("signInSubmit")->isEnabled());
        // Waits until the server has the request, so Escape closes the dialog in the middle of a
        // real sign-in.
        QVERIFY(waitUntil([&] { return !silent.requests().isEmpty(); }));
        QTest::keyClick(account.find<QLineEdit>("passwordField"), Qt::Key_Escape);
        QTRY_COMPARE(WindowOverlay::liveCount(), 0);
        // Lets anything the closed dialog queued run before checking that the button still offers
        // sign-in.
        quovex::platform::processPendingEvents();
        QVERIFY(account.shows("signInButton"));
    }

    // ---- Against the emulator ----

    void signingInAndOut() {
        // The e-mail is typed with surrounding spaces, and the sign-in still succeeds. The new
        // user has no name, so the initial is the e-mail's first letter upper-cased, and the menu
        // labels read "User" and the e-mail.
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        quovex::platform::RecordingDesktop desktop;
        const QString email = newUser();
        quovex::test::ViewFixture fixture(
            {firebaseAuthProvider.overrideWithValue(authAt(emulator_->host()))});
        AccountWindow account(fixture);
        account.openDialog();
        account.type("  " + email + " ", PASSWORD);
        account.find<QPushButton>("signInSubmit")->click();
        QVERIFY(waitUntil([&] { return !account.dialog(); }, std::chrono::seconds(15)));
        QVERIFY(waitUntil([&] { return account.shows("avatar"); }));
        QCOMPARE(account.find<QLabel>("avatarInitial")->text(), email.left(1).toUpper());
        QVERIFY(account.find<QAbstractButton>("avatar")->toolTip().contains(email));
        quovex::test::saveScreenshot(&account.window, "account_avatar_dark");

        QMenu* menu = account.openMenu();
        QVERIFY(menu);
        QStringList texts;
        for (QLabel* label : menu->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        QCOMPARE(texts, (QStringList{"User", email}));
        quovex::test::saveScreenshot(menu, "account_menu_dark");
        AccountWindow::choose(menu, "profile");
        QCOMPARE(desktop.openedUrls, QList<QUrl>{QUrl("https://quovex.io/app/profile")});

        menu = account.openMenu();
        QVERIFY(menu);
        AccountWindow::choose(menu, "logout");
        QVERIFY(waitUntil([&] { return account.shows("signInButton"); }, std::chrono::seconds(15)));
    }

    // A store that cannot let go never keeps the user signed in; the user
    // hears of a stored sign-in left behind, and of nothing when none was kept.
    // A stored sign-in that cannot be read signs the user out: they are told
    // why, over the window, once.
    void anUnreadableStoredSignInIsSaid() {
        // The store fails every read, so restoring the earlier session fails. The button falls
        // back to sign-in, and its floating message starts with the unreadable sign-in text and
        // quotes the store's error.
        auto store = std::make_shared<quovex::platform::InMemorySecureStore>();
        store->failWith(QStringLiteral("The keyring is locked"));
        auto auth = authAt(QStringLiteral("127.0.0.1:9"), store);
        quovex::test::ViewFixture fixture({firebaseAuthProvider.overrideWithValue(auth)});
        AccountWindow account(fixture);
        QVERIFY(waitUntil([&] { return account.shows("signInButton"); }));
        QVERIFY(waitUntil([&] { return floatingMessageText(account.button).has_value(); }));
        const QString told = *floatingMessageText(account.button);
        QVERIFY2(told.startsWith("Your sign-in from the last session could not be read") &&
                     told.contains("The keyring is locked"),
                 qPrintable(told));
    }

    // With LockedStore the sign-in is kept but cannot be removed, which produces the quoted
    // message. With an absent store nothing was kept, so the expected message is empty.
    void signOutEndsTheSessionWhateverTheStore_data() {
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("message");
        QTest::newRow("kept, cannot be removed")
            << false
            << "Signed out, but the stored sign-in could not be removed: the keyring is "
               "locked";
        QTest::newRow("no store at all") << true << "";
    }
    void signOutEndsTheSessionWhateverTheStore() {
        QFETCH(bool, absent);
        QFETCH(QString, message);
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        const QString email = newUser();
        std::shared_ptr<quovex::platform::SecureStore> store = std::make_shared<LockedStore>();
        if (absent) {
            auto none = std::make_shared<quovex::platform::InMemorySecureStore>();
            none->beAbsent(
                "No secure credential store is available: there is no D-Bus session bus");
            store = none;
        }
        auto auth = authAt(emulator_->host(), store);
        quovex::test::awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD),
                                std::chrono::seconds(15));
        quovex::test::ViewFixture fixture({firebaseAuthProvider.overrideWithValue(auth)});
        AccountWindow account(fixture);
        QVERIFY(waitUntil([&] { return account.shows("avatar"); }));
        QMenu* menu = account.openMenu();
        QVERIFY(menu);
        AccountWindow::choose(menu, "logout");
        QVERIFY(waitUntil([&] { return account.shows("signInButton"); }));
        // The user is signed out even when removing the stored sign-in failed.
        QVERIFY(!auth->currentUser());
        // Waits for the notifier to finish and then processes events, so a message posted late is
        // still seen. value_or turns "no message" into the empty string the absent row expects.
        QVERIFY(
            waitUntil([&] { return !fixture.container().read(authNotifierProvider).isLoading(); }));
        quovex::platform::processPendingEvents();
        QCOMPARE(floatingMessageText(account.button).value_or(QString()), message);
    }

    // The settings' "Sign Out" ends the session as the menu's does and says
    // the same, over the window, once the dialog has closed.
    void theSettingsSignOutSaysWhatTheMenuSays() {
        // The settings dialog's sign-out goes through LockedStore, so removal fails. The message
        // must appear over the window, not the button, once no overlay is open.
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        const QString email = newUser();
        auto auth = authAt(emulator_->host(), std::make_shared<LockedStore>());
        quovex::test::awaitTask(auth->signInWithEmailAndPassword(email, PASSWORD),
                                std::chrono::seconds(15));
        quovex::test::ViewFixture fixture({firebaseAuthProvider.overrideWithValue(auth)});
        AccountWindow account(fixture);
        QVERIFY(waitUntil([&] { return account.shows("avatar"); }));
        showSettingsDialog(fixture.container(), &account.window);
        QPushButton* signOut = nullptr;
        QVERIFY(waitUntil([&] {
            signOut = account.find<QPushButton>("signOutButton");
            return signOut && signOut->isVisible();
        }));
        signOut->click();
        QVERIFY(waitUntil([&] { return !WindowOverlay::isOpenOver(&account.window); }));
        QVERIFY(!auth->currentUser());
        QVERIFY(waitUntil([&] { return account.shows("signInButton"); }));
        QVERIFY(waitUntil([&] { return floatingMessageText(&account.window).has_value(); }));
        QCOMPARE(*floatingMessageText(&account.window),
                 QString("Signed out, but the stored sign-in could not be removed: the keyring "
                         "is locked"));
    }

    // The settings' "User Profile" avatar is the photo once it answers, as the header's.
    void theSettingsAvatarShowsThePhoto() {
        // The "grace" photo is served with 200. The settings avatar must point to that URL, show
        // the picture, and hide its placeholder.
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        quovex::test::ScriptedHttpServer server;
        QVERIFY(server.listen());
        auto auth = graceWithPhoto(server, 200);
        quovex::test::ViewFixture fixture({firebaseAuthProvider.overrideWithValue(auth)});
        AccountWindow account(fixture);
        account.window.resize(1000, 700);
        QVERIFY(waitUntil([&] { return account.shows("avatar"); }));
        showSettingsDialog(fixture.container(), &account.window);
        SafeNetworkImage* photo = nullptr;
        QVERIFY(waitUntil([&] {
            photo = account.find<SafeNetworkImage>("profileAvatar");
            return photo && photo->isVisible();
        }));
        QCOMPARE(photo->url(), std::optional<QString>(server.url("/me.png")));
        QVERIFY(waitUntil([&] { return photo->showsImage(); }));
        QVERIFY(!photo->placeholder()->isVisible());
        quovex::test::saveScreenshot(&account.window, "settings_account_photo_dark");
    }

    // After a wrong password, the dialog shows the notifier's error text with "Exception: "
    // removed. It stays open with its fields enabled and the password kept.
    void aWrongPasswordShowsTheNotifiersText() {
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        const QString email = newUser();
        quovex::test::ViewFixture fixture(
            {firebaseAuthProvider.overrideWithValue(authAt(emulator_->host()))});
        AccountWindow account(fixture);
        account.openDialog();
        account.type(email, "wrong password");
        account.find<QPushButton>("signInSubmit")->click();
        QVERIFY(waitUntil([&] { return !account.error().isEmpty(); }, std::chrono::seconds(15)));
        const auto state = fixture.container().read(authNotifierProvider);
        QVERIFY(state.hasError());
        QCOMPARE(account.error(), state.errorText().remove("Exception: "));
        QVERIFY(account.dialog());
        QVERIFY(account.find<QPushButton>("signInSubmit")->isEnabled());
        QVERIFY(account.find<QLineEdit>("emailField")->isEnabled());
        QCOMPARE(account.find<QLineEdit>("passwordField")->text(), QString("wrong password"));
    }

    // A photo answered with 200 replaces the initial. With 404 the check result is false and the
    // initial stays visible.
    void theAvatarShowsAPhotoThatAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("photo");
        QTest::newRow("200: the picture") << 200 << true;
        QTest::newRow("404: the initial") << 404 << false;
    }
    void theAvatarShowsAPhotoThatAnswers() {
        QFETCH(int, status);
        QFETCH(bool, photo);
        QUOVEX_REQUIRE_FIREBASE_EMULATOR(emulator_);
        quovex::test::ScriptedHttpServer server;
        QVERIFY(server.listen());
        auto auth = graceWithPhoto(server, status);
        quovex::test::ViewFixture fixture({firebaseAuthProvider.overrideWithValue(auth)});
        AccountWindow account(fixture);
        QVERIFY(waitUntil([&] { return account.shows("avatar"); }));
        // "G" comes from the profile name "grace", whatever the photo's status.
        QCOMPARE(account.find<QLabel>("avatarInitial")->text(), QString("G"));
        auto* picture = account.find<QAbstractButton>("avatar")->findChild<SafeNetworkImage*>();
        // Waits until the photo was actually requested before judging the outcome.
        QVERIFY(waitUntil([&] { return !server.requests().isEmpty(); }));
        if (photo) {
            QVERIFY(waitUntil([&] { return picture->showsImage(); }));
            quovex::test::saveScreenshot(&account.window, "account_photo_dark");
        } else {
            // The check may end before this test could listen for its signal.
            QVERIFY(waitUntil([&] { return picture->checkResult().has_value(); }));
            QCOMPARE(*picture->checkResult(), false);
            QVERIFY(!picture->showsImage());
            QVERIFY(account.find<QLabel>("avatarInitial")->isVisible());
        }
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed for the Q_OBJECT class defined in this
// .cpp.
QTEST_MAIN(AccountButtonTest)
#include "test_account_button.moc"
