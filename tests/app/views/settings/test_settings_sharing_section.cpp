// The Sharing section of the settings dialog, standalone.
#include <QtTest>

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QVBoxLayout>

#include <memory>

#include "app/providers/auth_providers.h"
#include "app/providers/settings_provider.h"
#include "app/providers/sharing_providers.h"
#include "app/services/social_sharing_service.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/common/floating_message.h"
#include "app/views/settings/settings_sharing_section.h"
#include "platform/async/event_loop.h"
#include "platform/desktop/recording_desktop.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_x_api.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex;
using namespace quovex::app;
using namespace std::chrono_literals;
using test::FakeXApi;

namespace {

// Listening on port 0 makes the system pick a free localhost port. The probe closes when it goes
// out of scope, so the port can be given to the OAuth service.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A serialised account whose tokens start with "MARK". An empty `expiresAt` means no expiry. A
// single search for "MARK" then shows whether any token reached the preference file.
QString accountJson(std::optional<DateTime> expiresAt, QString name = QStringLiteral("Jane")) {
    SocialAccount::Fields f;
    f.platform = "twitter";
    f.username = "@jane";
    f.displayName = name;
    f.accessToken = "MARKACCESS";
    f.accessTokenSecret = "MARKSECRET";
    f.expiresAt = expiresAt;
    f.connectedAt = DateTime::now();
    return QString::fromStdString(SocialAccount(f).toJson().dump());
}

// The section in a window, over the fake X with a stand-in browser.
struct Section {
    // The fixture's overrides use `x` and `port`, and set `service`. Those three are declared
    // before `fixture`, so they already hold their values when overrides() runs.
    explicit Section(bool signedIn = true, bool withConfig = true)
        : port(freePort()), fixture(overrides(signedIn, withConfig)) {
        window.resize(560, 760);
        auto* layout = new QVBoxLayout(&window);
        section = createSharingSection(fixture.container(), &window);
        layout->addWidget(section);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Settings are flushed once before the test begins.
        test::awaitTask(settings().flush());
        platform::processPendingEvents();
        // Plays the user's browser when the section opens the authorisation URL. If `approve` is
        // set, the URL is approved at the fake X. With `deny`, the callback's query becomes
        // "denied=1", and the callback is fetched. Each reply deletes itself when it finishes.
        desktop.onOpen = [this](const QUrl& url) {
            if (!approve) {
                return;
            }
            QUrl callback = x.approve(url);
            if (deny) {
                callback.setQuery("denied=1");
            }
            QNetworkReply* reply = browser.get(QNetworkRequest(callback));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        };
    }

    std::vector<platform::state::Override> overrides(bool signedIn, bool withConfig) {
        // QVERIFY returns from its enclosing function on failure. The lambda lets it be used
        // inside a function that returns a vector.
        [&] { QVERIFY(x.listen()); }();
        // The service is kept in the fixture so that tests can ask it whether it is waiting for a
        // callback.
        service = std::make_shared<OAuthService>(x.config(port));
        std::vector<platform::state::Override> list = {
            isAuthenticatedProvider.overrideWithValue(signedIn)};
        if (withConfig) {
            list.push_back(
                xApiConfigProvider.overrideWithValue(XApiConfigSource{x.config(port), {}}));
            list.push_back(oauthServiceProvider.overrideWithValue(service));
        } else {
            // Without a config, the override carries only this message, which a connect attempt is
            // expected to show.
            list.push_back(xApiConfigProvider.overrideWithValue(XApiConfigSource{
                std::nullopt, "The X configuration /etc/x-api.json does not exist"}));
        }
        return list;
    }

    SettingsNotifier& settings() { return fixture.container().read(settingsProvider.notifier()); }
    AppSettings current() { return fixture.container().read(settingsProvider); }

    // Rows are looked up by "account" plus the name, for example "accountTwitter".
    QWidget* row(const QString& name) {
        return section->findChild<QWidget*>(QStringLiteral("account") + name);
    }
    QPushButton* action(const QString& name) {
        // The first button under the row, or null when the row has none.
        for (QPushButton* button : row(name)->findChildren<QPushButton*>()) {
            return button;
        }
        return nullptr;
    }
    // Pending events run first, so that the labels reflect the latest state. Only non-empty labels
    // shown within the window are collected.
    QStringList visibleTexts(QWidget* root) {
        platform::processPendingEvents();
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisibleTo(&window) && !label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts;
    }
    // The first visible child with a tooltip, or null. The expiry test reads null as an empty
    // tooltip.
    QWidget* mark(const QString& name) {
        platform::processPendingEvents();
        for (QWidget* child : row(name)->findChildren<QWidget*>()) {
            if (!child->toolTip().isEmpty() && child->isVisibleTo(&window)) {
                return child;
            }
        }
        return nullptr;
    }

    FakeXApi x;
    quint16 port;
    std::shared_ptr<OAuthService> service;
    test::ViewFixture fixture;
    platform::RecordingDesktop desktop;
    QNetworkAccessManager browser;
    // These flags decide whether `onOpen` approves the authorisation and whether the callback
    // reports a refusal.
    bool approve = true;
    bool deny = false;
    QWidget window;
    QWidget* section = nullptr;
};

}  // namespace

class SettingsSharingSectionTest : public QObject {
    Q_OBJECT
  private slots:
    void signedOutShowsOnlyTheNotice() {
        Section view(false);
        // Even with an account stored, a signed-out section shows only its title and notice.
        view.settings().connectTwitterAccount(accountJson(std::nullopt));
        const QStringList texts = view.visibleTexts(view.section);
        QCOMPARE(texts, QStringList({"Sharing", "Sign in to enable social media sharing."}));
    }

    void signedInShowsTheThreeCards() {
        Section view;
        const QStringList texts = view.visibleTexts(view.section);
        for (const char* text :
             {"External Sharing", "Enable Sharing", "Allow sharing assets to social media",
              "Connected Accounts", "Connect accounts to share assets directly via API",
              "Twitter / X", "LinkedIn", "Reddit", "Coming soon", "Share Message"}) {
            QVERIFY2(texts.contains(text), text);
        }
        // Two rows report "Not connected", while the Reddit row's button is disabled.
        QCOMPARE(texts.count("Not connected"), 2);
        QCOMPARE(view.action("Twitter")->text(), QString("Connect"));
        QCOMPARE(view.action("Reddit")->text(), QString("Coming Soon"));
        QVERIFY(!view.action("Reddit")->isEnabled());
        auto* field = view.section->findChild<QPlainTextEdit*>("shareMessageField");
        QCOMPARE(field->toPlainText(), QString("Check out this asset!"));
        QCOMPARE(field->placeholderText(), QString("Default message when sharing..."));
    }

    void connectingXStoresTheAccount() {
        Section view;
        // All three token markers start with "MARK", like the consumer tokens in accountJson(), so
        // the check on the preference file covers them all.
        view.x.setTokenMarkers("MARKTOKEN", "MARKTSECRET", "MARKVERIFIER");
        // The test drives the browser itself so that it can see the "Connecting..." state first.
        view.approve = false;
        QTest::mouseClick(view.action("Twitter"), Qt::LeftButton);
        QVERIFY(test::waitUntil(
            [&] { return view.visibleTexts(view.row("Twitter")).contains("Connecting..."); }));
        QVERIFY(!view.action("Twitter")->isVisibleTo(&view.window));
        QVERIFY(test::waitUntil([&] { return !view.desktop.openedUrls.isEmpty(); }));
        QNetworkReply* reply =
            view.browser.get(QNetworkRequest(view.x.approve(view.desktop.openedUrls[0])));
        QVERIFY(test::waitUntil([&] { return floatingMessageText(view.section).has_value(); }));
        // The reply is deleted only after the outcome is shown, so the callback request has
        // finished.
        reply->deleteLater();
        QCOMPARE(floatingMessageText(view.section),
                 std::optional<QString>("Connected to Twitter as Jane"));
        const auto stored =
            SocialSharingService::parseAccountJson(view.current().twitterAccountJson());
        QVERIFY(stored);
        QCOMPARE(stored->username(), QString("@jane"));
        QVERIFY(test::waitUntil(
            [&] { return view.visibleTexts(view.row("Twitter")).contains("@jane"); }));
        QVERIFY(view.visibleTexts(view.row("Twitter")).contains("Twitter / X  Jane"));
        QCOMPARE(view.action("Twitter")->text(), QString("Disconnect"));
        // The preference file holds the account without its tokens.
        test::awaitTask(view.settings().flush());
        QFile prefs(view.fixture.path("preferences.json"));
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        const QByteArray file = prefs.readAll();
        QVERIFY(file.contains("@jane"));
        QVERIFY(!file.contains("MARK"));
        QVERIFY(!file.contains(FakeXApi::CONSUMER_SECRET));
    }

    void refusedConnectionTellsSo() {
        Section view;
        // The callback then carries "denied=1". No account may be stored, and the Connect button
        // must come back.
        view.deny = true;
        QTest::mouseClick(view.action("Twitter"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return floatingMessageText(view.section).has_value(); }));
        QCOMPARE(floatingMessageText(view.section),
                 std::optional<QString>("Failed to connect to Twitter. Please try again."));
        QVERIFY(!view.current().twitterAccountJson());
        QVERIFY(test::waitUntil([&] { return view.action("Twitter")->isVisibleTo(&view.window); }));
    }

    void linkedInIsComingSoon() {
        Section view;
        QTest::mouseClick(view.action("LinkedIn"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return floatingMessageText(view.section).has_value(); }));
        QCOMPARE(floatingMessageText(view.section),
                 std::optional<QString>("Error connecting to LinkedIn: Exception: LinkedIn "
                                        "integration coming soon! We are setting up API access."));
        QVERIFY(test::waitUntil(
            [&] { return view.visibleTexts(view.row("LinkedIn")).contains("Not connected"); }));
    }

    void withoutXRegistrationConnectingSaysWhy() {
        Section view(true, false);
        QTest::mouseClick(view.action("Twitter"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return floatingMessageText(view.section).has_value(); }));
        QCOMPARE(floatingMessageText(view.section),
                 std::optional<QString>("Error connecting to Twitter: The X configuration "
                                        "/etc/x-api.json does not exist"));
    }

    // The flow ends with the section that started it: the port is free at
    // once, X is asked nothing more, and the browser is never told "Success!"
    // for an account nobody keeps.
    void leavingTheSectionEndsItsFlowAndFreesThePort() {
        Section view;
        // Without approval, the first flow stays waiting for its callback.
        view.approve = false;
        QTest::mouseClick(view.action("Twitter"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return !view.desktop.openedUrls.isEmpty(); }));
        QVERIFY(view.service->isWaitingForCallback());
        const QUrl firstAuthorisation = view.desktop.openedUrls[0];
        // Deleting the section must end the service's wait and release the port. Binding a probe
        // to that same port proves the release.
        delete view.section;
        view.section = nullptr;
        QVERIFY(!view.service->isWaitingForCallback());
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, view.port));
        }
        platform::processPendingEvents();
        // X has received only the first flow's request.
        QCOMPARE(view.x.requests().size(), 1);

        // Settings opened again: "Connect" waits for its own callback.
        view.section = createSharingSection(view.fixture.container(), &view.window);
        view.window.layout()->addWidget(view.section);
        platform::processPendingEvents();
        QTest::mouseClick(view.action("Twitter"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return view.desktop.openedUrls.size() == 2; }));
        QVERIFY(view.service->isWaitingForCallback());
        // The first flow's approval is not this flow's: the failure page.
        QNetworkReply* stale =
            view.browser.get(QNetworkRequest(view.x.approve(firstAuthorisation)));
        QVERIFY(test::waitUntil([&] { return stale->isFinished(); }));
        const QByteArray page = stale->readAll();
        stale->deleteLater();
        QVERIFY2(page.contains("Authentication failed") && !page.contains("Success!"),
                 page.constData());
        QVERIFY(test::waitUntil([&] { return view.action("Twitter")->isVisibleTo(&view.window); }));
        QVERIFY(!view.current().twitterAccountJson());

        // And a connection of its own goes through.
        view.approve = true;
        QTest::mouseClick(view.action("Twitter"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] {
            return floatingMessageText(view.section) ==
                   std::optional<QString>("Connected to Twitter as Jane");
        }));
        QVERIFY(view.current().twitterAccountJson());
    }

    void expiryMarks_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("tooltip");
        // Expired, expiring within three days, or eight days out with no mark.
        QTest::newRow("expired yesterday") << -1 << "Token expired - reconnect to continue sharing";
        QTest::newRow("in three days") << 3 << "Token expires soon";
        QTest::newRow("in eight days") << 8 << "";
    }

    void expiryMarks() {
        QFETCH(int, days);
        QFETCH(QString, tooltip);
        Section view;
        view.settings().connectTwitterAccount(
            accountJson(DateTime::now().addMicroseconds(qint64(days) * 86400LL * 1'000'000)));
        QWidget* mark = view.mark("Twitter");
        QCOMPARE(mark ? mark->toolTip() : QString(), tooltip);
    }

    void unreadableAccountCountsAsConnected() {
        Section view;
        // Text that cannot be parsed still counts as a connected account, and Disconnect is
        // offered.
        view.settings().connectTwitterAccount("{not json");
        QVERIFY(test::waitUntil(
            [&] { return view.visibleTexts(view.row("Twitter")).contains("Connected"); }));
        QCOMPARE(view.action("Twitter")->text(), QString("Disconnect"));
    }

    void disconnectAsksFirst() {
        Section view;
        view.settings().connectTwitterAccount(accountJson(std::nullopt));
        QVERIFY(test::waitUntil([&] { return view.action("Twitter")->text() == "Disconnect"; }));
        // The dialog is answered first with Cancel, which must keep the account, and then with
        // Disconnect, which must remove it.
        for (const QString& choice : {QString("Cancel"), QString("Disconnect")}) {
            QTest::mouseClick(view.action("Twitter"), Qt::LeftButton);
            DialogFrame* frame = nullptr;
            QVERIFY(
                test::waitUntil([&] { return (frame = view.window.findChild<DialogFrame*>()); }));
            QCOMPARE(frame->title(), QString("Disconnect Twitter?"));
            QVERIFY(view.visibleTexts(frame).contains(
                "You will no longer be able to share directly to Twitter until you reconnect."));
            if (choice == "Disconnect") {
                test::saveScreenshot(&view.window, "sharing_disconnect_dialog");
            }
            QPushButton* button = nullptr;
            // The last button whose text matches the choice is the one clicked.
            for (QPushButton* candidate : frame->findChildren<QPushButton*>()) {
                if (candidate->text() == choice) {
                    button = candidate;
                }
            }
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(test::waitUntil([&] {
                // Deferred deletes are flushed so that the closed frame is really gone from the
                // window.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !view.window.findChild<DialogFrame*>();
            }));
            if (choice == "Cancel") {
                // A short wait gives any late settings write time to land before the account is
                // checked.
                QTest::qWait(20);
                QVERIFY(view.current().twitterAccountJson());
            }
        }
        QVERIFY(test::waitUntil([&] { return !view.current().twitterAccountJson(); }));
        QVERIFY(test::waitUntil([&] { return floatingMessageText(view.section).has_value(); }));
        QCOMPARE(floatingMessageText(view.section),
                 std::optional<QString>("Disconnected from Twitter"));
        QVERIFY(test::waitUntil(
            [&] { return view.visibleTexts(view.row("Twitter")).contains("Not connected"); }));
    }

    void messageFieldStoresWhatIsTyped() {
        Section view;
        auto* field = view.section->findChild<QPlainTextEdit*>("shareMessageField");
        // Clearing the field stores an empty message. Typed text is stored as it stands, leading
        // and trailing spaces included.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(view.current().defaultShareMessage(), QString());
        QTest::keyClicks(field, " Look ");
        QCOMPARE(view.current().defaultShareMessage(), QString(" Look "));
    }

    void switchStoresExternalSharing() {
        Section view;
        // Falls back to the first button, and then takes the one named "Enable Sharing". It starts
        // checked, and one click stores false.
        auto* toggle = view.section->findChild<QAbstractButton*>();
        for (QAbstractButton* button : view.section->findChildren<QAbstractButton*>()) {
            if (button->accessibleName() == "Enable Sharing") {
                toggle = button;
            }
        }
        QVERIFY(toggle->isChecked());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(view.current().enableExternalSharing(), false);
    }

    void looksRightInBothThemes_data() { test::addThemeRows(); }
    void looksRightInBothThemes() {
        const bool dark = test::applyRowTheme();
        Section view;
        // The account expires in three days, so its expiry mark appears in the screenshot.
        view.settings().connectTwitterAccount(
            accountJson(DateTime::now().addMicroseconds(3LL * 86400 * 1'000'000)));
        platform::processPendingEvents();
        QTest::qWait(20);
        test::saveScreenshot(&view.window, dark ? "sharing_section_dark" : "sharing_section_light");
        const QImage image = view.window.grab().toImage();
        QVERIFY(!image.isNull());
        // A signed-out section is also shot, in the same theme.
        Section signedOut(false);
        test::saveScreenshot(&signedOut.window, dark ? "sharing_section_signed_out_dark"
                                                     : "sharing_section_signed_out_light");
    }
};

QTEST_MAIN(SettingsSharingSectionTest)
#include "test_settings_sharing_section.moc"
