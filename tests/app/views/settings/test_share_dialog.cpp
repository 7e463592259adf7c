// The share dialog over a plain window, posting to the fake X.
#include <QtTest>

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/providers/settings_provider.h"
#include "app/providers/sharing_providers.h"
#include "app/services/oauth_service.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/dialog_frame.h"
#include "app/views/settings/share_dialog.h"
#include "platform/async/event_loop.h"
#include "platform/async/shared_future.h"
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

// Listens on port 0 so the operating system picks an unused localhost port, then reads that number
// back; the probe closes when it goes out of scope, so the number is free for the config built
// from it in connectAccount.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Every test shares this item: a fixed id, a name with an ampersand, a revision and a thumb
// colour. Only location, thumbnail path and type vary, and type fills both type and kind, so the
// video test passes "mp4" once to get both.
MediaItem mediaItem(std::optional<QString> location, std::optional<QString> thumbnail,
                    QString type = "image") {
    MediaItem::Fields f;
    f.id = "qref://demo/shots/hero.image";
    f.name = "hero_shot_final_v3 & friends";
    f.type = type;
    f.kind = type;
    f.revision = "r3";
    f.thumbColor = QColor(0x44, 0x55, 0x99);
    f.location = std::move(location);
    f.thumbnailPath = std::move(thumbnail);
    return MediaItem(f);
}

// A window, the fake X, a stored account it issued, and the dialog once opened.
struct Share {
    // fixture is built from overrides(), which already uses x; that works only because x is
    // declared above fixture and so is constructed first. The window is shown and exposed before
    // any dialog opens, so visibility checks against it mean something, and settings are flushed
    // so each test starts from stored state.
    Share() : fixture(overrides()) {
        window.resize(900, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        test::awaitTask(settings().flush());
    }

    std::vector<platform::state::Override> overrides() {
        // QVERIFY returns from the enclosing function when it fails, and it can only return void,
        // so it runs inside a lambda here because this function returns a vector.
        [&] { QVERIFY(x.listen()); }();
        // Points the app's X API config at the fake, so every call the dialog makes lands on the
        // fake and is recorded there.
        return {xApiConfigProvider.overrideWithValue(XApiConfigSource{x.config(), {}})};
    }

    SettingsNotifier& settings() { return fixture.container().read(settingsProvider.notifier()); }

    // Connects through the real flow, so that the fake knows the tokens.
    void connectAccount() {
        // When the service asks the desktop to open the authorize page, this browser fetches the
        // fake's approval URL in its place, so the whole consent runs without a real browser; each
        // reply deletes itself once finished.
        auto service = std::make_shared<OAuthService>(x.config(freePort()));
        QNetworkAccessManager browser;
        desktop.onOpen = [&](const QUrl& url) {
            if (url.path() == "/oauth/authorize") {
                QNetworkReply* reply = browser.get(QNetworkRequest(x.approve(url)));
                QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            }
        };
        const std::optional<SocialAccount> account =
            test::awaitTask(service->authenticateTwitter());
        // Clears the hook before anything else opens a URL, so the later View post click is only
        // recorded.
        desktop.onOpen = nullptr;
        QVERIFY(account);
        // Stores the issued account as its JSON text, the same form storeAccount takes; clearing
        // requests drops the OAuth traffic, so requestsFor later counts only the dialog's own
        // calls.
        settings().connectTwitterAccount(QString::fromStdString(account->toJson().dump()));
        x.clearRequests();
    }

    // Stores the text unchanged, which lets a test plant an unreadable or expired account.
    void storeAccount(const QString& text) { settings().connectTwitterAccount(text); }

    // The dialog's task is kept in done, so a test can wait for it to end after dismissing. The
    // wait assigns frame inside the predicate and stops once a DialogFrame child exists; pending
    // events then run so the first checks see a laid-out dialog.
    void open(MediaItem item) {
        done = platform::SharedFuture<void>::fromTask(
            showShareDialog(fixture.container(), &window, std::move(item)));
        QVERIFY(test::waitUntil([&] { return (frame = window.findChild<DialogFrame*>()); }));
        platform::processPendingEvents();
    }

    // Searches only inside frame, so open must have run first; a missing name gives null.
    template <class T = QWidget>
    T* find(const QString& name) {
        return frame->findChild<T*>(name);
    }
    // Runs pending events first so visibility reflects the latest state change; a missing widget
    // also counts as not shown.
    bool shown(const QString& name) {
        platform::processPendingEvents();
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(&window);
    }
    // Reads the first label of a box only when the box is visible, else returns an empty string;
    // comparing with "Posted to X!" therefore also checks that the success box is on screen.
    QString boxText(const QString& name) {
        platform::processPendingEvents();
        QWidget* box = find(name);
        return box && box->isVisibleTo(&window) ? box->findChild<QLabel*>()->text() : QString();
    }
    // Fails at once if the button is disabled, then waits up to 15 s for either outcome box; which
    // one appeared is left to the caller.
    void post() {
        auto* button = find<QAbstractButton>("postToX");
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return shown("shareSuccess") || shown("shareError"); }, 15s));
    }
    // Parses the body of the most recent /2/tweets request, or returns a null JSON value when
    // nothing was posted.
    nlohmann::json tweet() const {
        const auto posts = x.requestsFor("/2/tweets");
        return posts.isEmpty() ? nlohmann::json()
                               : nlohmann::json::parse(posts.last().body.toStdString());
    }
    // A .png name gets a real 40x30 image; any other name gets size bytes of 'v', so "clip.mp4"
    // exists as a file but holds no video. Files live in dir and go away with the Share.
    QString file(const QString& name, int size = 2000) {
        const QString path = dir.filePath(name);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        if (name.endsWith(".png")) {
            image.save(path);
        } else {
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(QByteArray(size, 'v'));
        }
        return path;
    }

    FakeXApi x;
    test::ViewFixture fixture;
    platform::RecordingDesktop desktop;
    QTemporaryDir dir;
    QWidget window;
    DialogFrame* frame = nullptr;
    platform::SharedFuture<void> done;
};

}  // namespace

class ShareDialogTest : public QObject {
    Q_OBJECT
  private slots:
    // With no account stored, the X button is hidden and the hint replaces it; an item with no
    // location and only a web thumbnail gets no native button either.
    void withoutAccountTheHintShowsInsteadOfX() {
        Share share;
        share.open(mediaItem(std::nullopt, "https://cdn.test/a.png"));
        QCOMPARE(share.frame->title(), QString("Share Asset"));
        QVERIFY(!share.shown("postToX"));
        QCOMPARE(
            share.boxText("shareHint"),
            QString("Connect your X account in Settings to post directly. Reddit is coming soon."));
        QVERIFY(!share.shown("shareNative"));
        QCOMPARE(share.find<QPlainTextEdit>("shareMessage")->toPlainText(),
                 QString("Check out this asset!"));
        QCOMPARE(share.find<QPlainTextEdit>("shareMessage")->placeholderText(),
                 QString("Add a message..."));
    }

    // Two stored texts: one that is not JSON, and a well-formed account whose expiresAt lies in
    // the past. Both must leave the X button visible but disabled, each with its own tooltip.
    void unreadableOrExpiredAccountDisablesX_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("unreadable") << "{broken"
                                    << "Not connected - connect in Settings";
        QTest::newRow("expired")
            << R"({"platform":"twitter","username":"@jane","displayName":"Jane","avatarUrl":null,)"
               R"("accessToken":"t","accessTokenSecret":"s","refreshToken":null,)"
               R"("expiresAt":"2020-01-01T00:00:00.000Z","connectedAt":"2019-01-01T00:00:00.000Z"})"
            << "Token expired - reconnect in Settings";
    }

    void unreadableOrExpiredAccountDisablesX() {
        QFETCH(QString, stored);
        QFETCH(QString, tooltip);
        Share share;
        share.storeAccount(stored);
        share.open(mediaItem(std::nullopt, std::nullopt));
        auto* button = share.find<QAbstractButton>("postToX");
        QVERIFY(share.shown("postToX"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), tooltip);
        QVERIFY(!share.shown("shareHint"));
    }

    // The tweet must carry the media id the fake issued for the single image upload, 9001. View
    // post opens the status URL through the desktop while the dialog stays open.
    void postingShowsTheOutcomeAndOpensThePost() {
        Share share;
        share.connectAccount();
        const QString image = share.file("still.png");
        share.open(mediaItem(image, std::nullopt));
        auto* button = share.find<QAbstractButton>("postToX");
        QCOMPARE(button->toolTip(), QString("Post to X"));
        share.post();
        QCOMPARE(share.boxText("shareSuccess"), QString("Posted to X!"));
        QCOMPARE(share.tweet()["text"], "Check out this asset!");
        QCOMPARE(share.tweet()["media"]["media_ids"][0], "9001");
        QCOMPARE(share.x.requestsFor("image").size(), 1);
        QVERIFY(share.shown("viewPost"));
        QCOMPARE(share.find<QPushButton>("viewPost")->text(), QString("View post \u2192"));
        QTest::mouseClick(share.find<QPushButton>("viewPost"), Qt::LeftButton);
        QCOMPARE(share.desktop.openedUrls.last(),
                 QUrl("https://x.test/i/web/status/1799000000000000001"));
        QVERIFY(share.frame->isVisible());
    }

    // A message of only spaces and newlines counts as blank, so the default text is posted; with
    // neither location nor thumbnail, the tweet has no media key.
    void blankMessagePostsTheDefaultText() {
        Share share;
        share.connectAccount();
        share.open(mediaItem(std::nullopt, std::nullopt));
        share.find<QPlainTextEdit>("shareMessage")->setPlainText("   \n  ");
        share.post();
        QCOMPARE(share.tweet()["text"], "Created with Quovex");
        QVERIFY(!share.tweet().contains("media"));
    }

    // The location is a web URL, so the upload must carry the local thumbnail: the base64-decoded
    // media_data is compared byte for byte with the file.
    void webLocationFallsBackToTheLocalThumbnail() {
        Share share;
        share.connectAccount();
        const QString thumbnail = share.file("thumb.png");
        share.open(mediaItem("https://cdn.test/full.png", thumbnail));
        QVERIFY(share.shown("shareNative"));
        share.post();
        QCOMPARE(share.x.requestsFor("image").size(), 1);
        QCOMPARE(QByteArray::fromBase64(
                     share.x.requestsFor("image")[0].fields.value("media_data").toLatin1()),
                 [&] {
                     QFile f(thumbnail);
                     f.open(QIODevice::ReadOnly);
                     return f.readAll();
                 }());
    }

    // The upload answers 429, yet the tweet still goes out; the note about the missing media is
    // not the first label in the success box, which is the only one boxText reads, so every label
    // is searched for it.
    void failedUploadIsNoted() {
        Share share;
        share.connectAccount();
        share.x.queue("image", FakeXApi::Answer{.status = 429, .body = "{}"});
        share.open(mediaItem(share.file("still.png"), std::nullopt));
        share.post();
        QCOMPARE(share.boxText("shareSuccess"), QString("Posted to X!"));
        QVERIFY(share.frame->findChild<QLabel*>()->isVisible());
        bool noted = false;
        for (QLabel* label : share.find("shareSuccess")->findChildren<QLabel*>()) {
            noted |= label->isVisibleTo(&share.window) &&
                     label->text() == "Posted without media: the upload failed.";
        }
        QVERIFY(noted);
    }

    // Markup in X's detail must appear verbatim: the label is plain text, so tags and entities are
    // not rendered, and the button is enabled again so the user can retry.
    void xsErrorIsShownAsPlainText() {
        Share share;
        share.connectAccount();
        share.x.queue(
            "/2/tweets",
            FakeXApi::Answer{.status = 403, .body = R"({"detail":"<b>You</b> &amp; duplicate"})"});
        share.open(mediaItem(std::nullopt, std::nullopt));
        share.post();
        QCOMPARE(share.boxText("shareError"), QString("<b>You</b> &amp; duplicate"));
        QCOMPARE(share.find("shareError")->findChild<QLabel*>()->textFormat(), Qt::PlainText);
        QVERIFY(!share.shown("shareSuccess"));
        QVERIFY(share.find<QAbstractButton>("postToX")->isEnabled());
    }

    // The first reveal succeeds with the local file; after revealSucceeds is set false, a second
    // click must hide the success box and show an error with the fixed prefix.
    void showInFolderRevealsTheFile() {
        Share share;
        const QString image = share.file("still.png");
        share.open(mediaItem(image, std::nullopt));
        QCOMPARE(share.find<QPushButton>("shareNative")->text(), QString("Show in Folder"));
        QTest::mouseClick(share.find<QPushButton>("shareNative"), Qt::LeftButton);
        QCOMPARE(share.desktop.revealedFiles, QStringList({image}));
        QCOMPARE(share.boxText("shareSuccess"), QString("Shown in the file manager"));
        share.desktop.revealSucceeds = false;
        QTest::mouseClick(share.find<QPushButton>("shareNative"), Qt::LeftButton);
        QVERIFY(!share.shown("shareSuccess"));
        QVERIFY(share.boxText("shareError").startsWith("Failed to share: "));
    }

    // The hanging tweet keeps the post running; the button is disabled meanwhile, and dismissing
    // must still let the dialog's task complete.
    void closingMidPostDropsTheOutcome() {
        Share share;
        share.connectAccount();
        share.x.queue("/2/tweets", FakeXApi::Answer{.hang = true});
        share.open(mediaItem(std::nullopt, std::nullopt));
        QTest::mouseClick(share.find<QAbstractButton>("postToX"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return share.x.requestsFor("/2/tweets").size() == 1; }));
        QVERIFY(!share.find<QAbstractButton>("postToX")->isEnabled());
        share.frame->dismiss();
        QVERIFY(test::waitUntil([&] { return share.done.isReady(); }));
    }

    // Refusing clicks while a post runs, the X button also looks it: its
    // title is no longer drawn in the full text colour.
    void aRunningPostDrawsTheXButtonDisabled() {
        // The theme is set before the dialog exists, so both grabs use dark-theme colours.
        QuovexTheme::apply(QuovexTheme::darkTheme());
        Share share;
        share.connectAccount();
        share.x.queue("/2/tweets", FakeXApi::Answer{.hang = true});
        share.open(mediaItem(std::nullopt, std::nullopt));
        auto* button = share.find<QAbstractButton>("postToX");
        // The brightest pixel of the title's half, right of the logo.
        const auto brightestTitle = [button] {
            const QImage shot = button->grab().toImage();
            int best = 0;
            for (int y = 0; y < shot.height() / 2; ++y) {
                for (int x = 60; x < shot.width() - 40; ++x) {
                    best = std::max(best, qGray(shot.pixel(x, y)));
                }
            }
            return best;
        };
        const int idle = brightestTitle();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return share.x.requestsFor("/2/tweets").size() == 1; }));
        QVERIFY(!button->isEnabled());
        const int posting = brightestTitle();
        // The title must dim by more than 40 grey levels: idle 230 with posting 185 passes, 195
        // fails, and both values are printed on failure.
        QVERIFY2(posting < idle - 40, qPrintable(QStringLiteral("%1 %2").arg(idle).arg(posting)));
        share.frame->dismiss();
        QVERIFY(test::waitUntil([&] { return share.done.isReady(); }));
    }

    void videoThumbnailNeedsAFile_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("file there") << true;
        QTest::newRow("no file") << false;
    }

    // An existing file gives "video:" followed by its path, a missing one gives "placeholder"; the
    // loop keeps the last child that has the property.
    void videoThumbnailNeedsAFile() {
        QFETCH(bool, exists);
        Share share;
        const QString path = exists ? share.file("clip.mp4") : share.dir.filePath("gone.mp4");
        share.open(mediaItem(std::nullopt, path, "mp4"));
        QWidget* preview = nullptr;
        for (QWidget* child : share.frame->findChildren<QWidget*>()) {
            if (child->property("thumbnailSource").isValid()) {
                preview = child;
            }
        }
        QVERIFY(preview);
        QCOMPARE(preview->property("thumbnailSource").toString(),
                 exists ? "video:" + path : QString("placeholder"));
    }

    void looksRightInBothThemes_data() { test::addThemeRows(); }
    // The inner scope destroys the posted scene's Share before the plain one is built, so the two
    // windows never coexist; the short waits let painting settle before each screenshot.
    void looksRightInBothThemes() {
        const bool dark = test::applyRowTheme();
        {
            Share share;
            share.connectAccount();
            share.open(mediaItem(share.file("still.png"), share.file("still.png")));
            share.post();
            QTest::qWait(50);
            test::saveScreenshot(&share.window,
                                 dark ? "share_dialog_posted_dark" : "share_dialog_posted_light");
        }
        Share plain;
        plain.open(mediaItem("https://cdn.test/full.png", std::nullopt));
        QTest::qWait(50);
        test::saveScreenshot(&plain.window, dark ? "share_dialog_dark" : "share_dialog_light");
    }
};

QTEST_MAIN(ShareDialogTest)
#include "test_share_dialog.moc"
