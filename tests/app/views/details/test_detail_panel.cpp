/*
 * Exercises the detail panel that shows a selected media item's preview, prompt, generation
 * settings, playlist heart and lineage, inside a state fixture with a fake asset service behind a
 * real client. The Panel helper builds the fixture with sign-in and client overrides, puts the
 * panel at the right of a window, waits for the background playlist read and finds widgets by
 * object name while they are visible to the panel. Tests select items through the browser
 * notifier, then read texts, badges, copies recorded by the desktop, the service's recorded
 * requests and whatever layer is topmost over the window. Lineage tests script the service's edges
 * and artifacts answers and move the fixture's fake clock to reach the 20 second bound. Each test
 * starts in the dark theme with a reset image loader and must leave no layer open.
 */
#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <future>

#include "app/core/utils/text_hash.h"
#include "app/providers/auth_providers.h"
#include "app/providers/browser_provider.h"
#include "app/providers/client_provider.h"
#include "app/providers/lineage_graph_provider.h"
#include "app/services/video_thumbnail_service.h"
#include "app/theme/quovex_theme.h"
#include "app/views/common/failure_view.h"
#include "app/views/common/network_image.h"
#include "app/views/common/plain_text_views.h"
#include "app/views/common/window_overlay.h"
#include "app/views/details/detail_panel.h"
#include "app/views/details/lineage_graph_overlay.h"
#include "app/views/details/lineage_graph_widget.h"
#include "platform/async/event_loop.h"
#include "platform/desktop/recording_desktop.h"
#include "platform/log/debug_log.h"
#include "quovex/quovex_client.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_asset_service.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/view_fixture.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using namespace std::chrono_literals;
using quovex::platform::processPendingEvents;
using quovex::test::waitUntil;
namespace state = quovex::platform::state;

namespace {

// Starts signed out; the panel's sign-in provider is overridden to follow this one, so setSignedIn
// can flip the state in the middle of a test.
inline const auto signedInProvider =
    state::StateProvider<bool>([](state::Ref&) { return false; }, "signedInProvider");

MediaItem tile(const QString& id, std::optional<ItemMetadata> metadata = ItemMetadata(),
               const QString& type = "png", std::optional<QString> thumbnail = std::nullopt,
               QString location = {}) {
    return MediaItem({
        .id = id,
        .name = "Hero " + id.section('/', -1),
        .artifactName = "hero.png",
        .type = type,
        .kind = "image",
        .revision = "v3",
        .tags = {"latest"},
        .author = "ada",
        .date = DateTime::now(),
        .thumbColor = QColor(0x30, 0x30, 0x60),
        .thumbnailPath = thumbnail,
        .qref = id,
        .location = location.isEmpty() ? thumbnail.value_or(QString()) : location,
        .metadata = std::move(metadata),
    });
}

// The seed is the largest qint64, 9223372036854775807, so the settings must show all nineteen
// digits.
ItemMetadata fullMetadata(QString prompt = "a red fox in snow") {
    return ItemMetadata({.prompt = prompt,
                         .negativePrompt = "blurry",
                         .model = "sdxl-base",
                         .loras = QStringList{"film-grain", "fox-style"},
                         .seed = std::numeric_limits<qint64>::max(),
                         .steps = 30,
                         .cfg = 7.0,
                         .sampler = "euler_a",
                         .resolution = "1344x768"});
}

// A revision qref; its last segment makes the name "Hero hero.image?r=3" seen in the lineage
// title.
const QString kRevision = "qref://p/a/b/hero.image?r=3";

// Appends the sign-in and client overrides to the caller's own, such as a replaced lineage
// provider.
std::vector<state::Override> withPanelOverrides(std::shared_ptr<quovex::sdk::QuovexClient> client,
                                                std::vector<state::Override> extra) {
    extra.push_back(isAuthenticatedProvider.overrideWith(
        [](state::Ref& ref) { return ref.watch(signedInProvider); }));
    extra.push_back(quovexClientProvider.overrideWithValue(std::move(client)));
    return extra;
}

// Members are built in declaration order: the service before the client that takes its host and
// port, and the fixture before the panel made in its container.
struct Panel {
    quovex::test::FakeAssetService service;
    std::shared_ptr<quovex::sdk::QuovexClient> client =
        std::make_shared<quovex::sdk::QuovexClient>(service.host(), service.port(), false);
    quovex::test::ViewFixture fixture;
    quovex::platform::RecordingDesktop desktop;
    QWidget window;
    // Made with new and placed into the window's layout by the constructor; the destructor deletes
    // it first.
    DetailPanel* panel = new DetailPanel(fixture.container());

    explicit Panel(bool signedIn = true, QSize size = {900, 1000},
                   std::vector<state::Override> extra = {})
        : fixture(withPanelOverrides(client, std::move(extra))) {
        // The stretch to the left keeps the panel against the window's right edge at its own
        // width.
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        row->addWidget(panel);
        // Sign-in is set before the flush, so the first layout already has the signed-in parts.
        setSignedIn(signedIn);
        // The playlists file is read in the background, and what it holds
        // replaces the playlist: a test's additions come after that read.
        quovex::test::awaitTask(browser().flush());
        window.resize(size);
        window.show();
        settle();
    }
    // The panel goes while the fixture and its container still exist; pending events then run
    // whatever its deletion posted.
    ~Panel() {
        delete panel;
        processPendingEvents();
    }
    BrowserNotifier& browser() { return fixture.container().read(browserProvider.notifier()); }
    // Writes the provider the panel's sign-in follows, then settles so the panel has rebuilt its
    // parts.
    void setSignedIn(bool on) {
        fixture.container().read(signedInProvider.notifier()).setState(on);
        settle();
    }
    void select(const MediaItem& item) {
        browser().selectItem(item);
        settle();
    }
    // Runs queued work, forces pending layout requests so geometry is current, then runs what the
    // layout posted in turn.
    void settle() {
        processPendingEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        processPendingEvents();
    }
    // Returns the first match visible to the panel, skipping hidden widgets of the same name;
    // nullptr when none is visible.
    template <class T = QWidget>
    T* child(const QString& name) {
        for (T* found : panel->findChildren<T*>(name)) {
            if (found->isVisibleTo(panel)) {
                return found;
            }
        }
        return nullptr;
    }
    // The visible WrappingText's text, or empty when there is none.
    QString text(const QString& name) {
        auto* edit = child<WrappingText>(name);
        return edit ? edit->text() : QString();
    }
    // The value label inside the tile named "setting:" plus the label, or empty when that tile is
    // not visible.
    QString setting(const QString& label) {
        QWidget* tile = child("setting:" + label);
        return tile ? tile->findChild<ElidedLabel*>()->text() : QString();
    }
    // The WrappingText inside a visible row, or empty when the row is not shown.
    QString row(const QString& name) {
        QWidget* r = child(name);
        return r ? r->findChild<WrappingText*>()->text() : QString();
    }
    // Every widget named "badge", visible or not, by accessible name in child order.
    QStringList badges() {
        QStringList texts;
        for (QWidget* badge : panel->findChildren<QWidget*>("badge")) {
            texts.append(badge->accessibleName());
        }
        return texts;
    }
    // The content of the topmost layer over the window, or nullptr when none is open.
    QWidget* top() {
        WindowOverlay* layer = WindowOverlay::topOver(&window);
        return layer ? layer->content() : nullptr;
    }
    // Null unless that content is the lineage overlay, so a spinner or a failure card reads as no
    // overlay.
    LineageGraphOverlay* overlay() { return qobject_cast<LineageGraphOverlay*>(top()); }
    // The failure card of a lookup that failed, while it is shown.
    FailureView* failure() {
        QWidget* shown = top();
        return shown && shown->objectName() == QLatin1String("lineageFailure")
                   ? shown->findChild<FailureView*>()
                   : nullptr;
    }
    // A pixel at the middle of the preview's width and a third of its height, from a grab of the
    // widget.
    QColor previewMiddle() {
        QWidget* preview = child("preview");
        const QImage shown = preview->grab().toImage();
        return shown.pixelColor(shown.width() / 2, shown.height() / 3);
    }
};

}  // namespace

class DetailPanelTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // Screenshot tests switch themes, so every test starts dark; the loader is reset so no
        // picture carries over between tests.
        QuovexTheme::apply(QuovexTheme::darkTheme());
        ImageLoader::instance().clearForTesting();
    }
    void cleanup() {
        processPendingEvents();
        // Each test must dismiss whatever layer it opened.
        QCOMPARE(WindowOverlay::liveCount(), 0);
    }

    // ---- the panel ----

    void selectClearAndSwitch() {
        Panel p;
        QVERIFY(p.child<EmptyState>("emptyState"));
        QVERIFY(!p.child("detailContent"));
        // 400 characters, past the 320 the collapsed prompt keeps, so "Read more" appears.
        const QString longPrompt = QString(400, 'x');
        p.select(tile("qref://p/s/one.image?r=1", fullMetadata(longPrompt)));
        QVERIFY(!p.child<EmptyState>("emptyState"));
        QCOMPARE(p.text("name"), QStringLiteral("Hero one.image?r=1"));
        QWidget* content = p.child("detailContent");
        p.child<QPushButton>("readMore")->click();
        QCOMPARE(p.child<QPushButton>("readMore")->text(), QStringLiteral("Show less"));

        // Another tile: the same content, still expanded.
        p.select(tile("qref://p/s/two.image?r=1", fullMetadata(QString(500, 'y'))));
        QCOMPARE(p.child("detailContent"), content);
        QCOMPARE(p.text("prompt"), QString(500, 'y'));
        QCOMPARE(p.child<QPushButton>("readMore")->text(), QStringLiteral("Show less"));

        // Cleared: the hint, and a later selection starts collapsed.
        p.browser().clearSelection();
        p.settle();
        QVERIFY(p.child<EmptyState>("emptyState"));
        QVERIFY(!p.child("detailContent"));
        p.select(tile("qref://p/s/two.image?r=1", fullMetadata(QString(500, 'y'))));
        QCOMPARE(p.child<QPushButton>("readMore")->text(), QStringLiteral("Read more"));
        // The collapsed text is 320 letters and an ellipsis, 321 characters.
        QCOMPARE(p.text("prompt"), QString(320, 'y') + QStringLiteral("\u2026"));
    }

    // The prompt is cut at 320 UTF-16 units; a cut prompt gets the ellipsis and the toggle, a
    // whole one neither.
    void prompts_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("toggle");
        QTest::newRow("320 whole") << QString(320, 'a') << QString(320, 'a') << false;
        QTest::newRow("321 cut") << QString(321, 'a') << QString(320, 'a') + "\u2026" << true;
        const QString fox = QString::fromUcs4(U"\U0001F98A");
        // The fox is a surrogate pair: after 319 letters it would take units 320 and 321, so it is
        // dropped whole rather than split in half.
        QTest::newRow("an emoji across 320 stays whole")
            << QString(319, 'a') + fox + "tail" << QString(319, 'a') + "\u2026" << true;
        // After 318 letters the pair ends exactly at unit 320 and stays; "tail" still follows, so
        // the ellipsis is added.
        QTest::newRow("an emoji ending at 320")
            << QString(318, 'a') + fox + "tail" << QString(318, 'a') + fox + "\u2026" << true;
    }
    void prompts() {
        QFETCH(QString, prompt);
        QFETCH(QString, shown);
        QFETCH(bool, toggle);
        Panel p;
        p.select(tile("qref://p/s/one.image?r=1", fullMetadata(prompt)));
        QCOMPARE(p.text("prompt"), shown);
        QCOMPARE(bool(p.child<QPushButton>("readMore")), toggle);
        // The free function gives the same cut as the widget.
        QCOMPARE(collapsedPrompt(prompt), shown);
        // The copy button takes the whole text.
        p.panel->findChild<QToolButton*>()->parentWidget();
        // Clicks whichever tool buttons copy the prompt.
        for (QToolButton* b : p.panel->findChildren<QToolButton*>()) {
            if (b->toolTip() == "Copy prompt") {
                b->click();
            }
        }
        // The copy is the whole prompt, never the cut text.
        QCOMPARE(p.desktop.copiedTexts, QStringList{prompt});
    }

    void withoutMetadata() {
        Panel p;
        p.select(tile("qref://p/s/one.image?r=1", std::nullopt, "mp4"));
        // Without metadata the badges are the upper-cased type, the revision and 1024x1024.
        QCOMPARE(p.badges(), (QStringList{"MP4", "v3", "1024x1024"}));
        QCOMPARE(p.setting("Seed"), QStringLiteral("0"));
        QCOMPARE(p.setting("Steps"), QStringLiteral("0"));
        QCOMPARE(p.setting("CFG"), QStringLiteral("0.0"));
        QCOMPARE(p.setting("Sampler"), QStringLiteral("Unknown"));
        QCOMPARE(p.row("modelRow"), QStringLiteral("Unknown"));
        // The LoRA row and the negative line are left out rather than shown empty.
        QVERIFY(!p.child("lorasRow"));
        QVERIFY(!p.child("negativePrompt"));
        QCOMPARE(p.text("prompt"), QStringLiteral("No prompt available"));
        for (QToolButton* b : p.panel->findChildren<QToolButton*>()) {
            if (b->toolTip() == "Copy prompt") {
                b->click();
            }
        }
        // The first tool button in the CFG tile copies its value.
        p.child("setting:CFG")->findChild<QToolButton*>()->click();
        // The placeholder prompt is copied as shown, then the CFG value.
        QCOMPARE(p.desktop.copiedTexts, (QStringList{"No prompt available", "0.0"}));
    }

    void withMetadata() {
        Panel p;
        p.select(tile("qref://p/s/one.image?r=1", fullMetadata()));
        // Here the resolution badge comes from the metadata.
        QCOMPARE(p.badges(), (QStringList{"PNG", "v3", "1344x768"}));
        QCOMPARE(p.setting("Seed"), QStringLiteral("9223372036854775807"));
        QCOMPARE(p.setting("Steps"), QStringLiteral("30"));
        QCOMPARE(p.setting("CFG"), QStringLiteral("7.0"));
        QCOMPARE(p.setting("Sampler"), QStringLiteral("euler_a"));
        QCOMPARE(p.row("modelRow"), QStringLiteral("sdxl-base"));
        QCOMPARE(p.row("lorasRow"), QStringLiteral("film-grain, fox-style"));
        // The negative prompt carries a "Negative: " prefix.
        QCOMPARE(p.text("negativePrompt"), QStringLiteral("Negative: blurry"));
        p.child("setting:Seed")->findChild<QToolButton*>()->click();
        QCOMPARE(p.desktop.copiedTexts, QStringList{"9223372036854775807"});
    }

    void emptyNegativePromptShowsNoLine() {
        Panel p;
        // An empty negative prompt counts as absent.
        p.select(tile("qref://p/s/one.image?r=1", ItemMetadata({.negativePrompt = QString("")})));
        QVERIFY(!p.child("negativePrompt"));
    }

    void cfgTexts_data() {
        QTest::addColumn<std::optional<double>>("cfg");
        QTest::addColumn<QString>("text");
        // No value reads as 0.0, as in the settings tile.
        QTest::newRow("none") << std::optional<double>() << "0.0";
        // Whole numbers get one decimal.
        QTest::newRow("7") << std::optional<double>(7) << "7.0";
        QTest::newRow("7.5") << std::optional<double>(7.5) << "7.5";
        QTest::newRow("0.1") << std::optional<double>(0.1) << "0.1";
        // Very large values switch to exponent form.
        QTest::newRow("1e300") << std::optional<double>(1e300) << "1e+300";
        QTest::newRow("-2") << std::optional<double>(-2) << "-2.0";
    }
    void cfgTexts() {
        QFETCH(std::optional<double>, cfg);
        QFETCH(QString, text);
        QCOMPARE(cfgText(cfg), text);
    }

    void serviceTextIsPlain() {
        Panel p;
        // Service texts that look like markup.
        MediaItem item({.id = "qref://p/s/x.image?r=1",
                        .name = "<img src=x>",
                        .type = "png",
                        .revision = "<b>v1</b>",
                        .thumbColor = Qt::gray,
                        .metadata = ItemMetadata({.prompt = "<i>fox</i>"})});
        p.select(item);
        // Shown exactly as typed, not rendered.
        QCOMPARE(p.text("name"), QStringLiteral("<img src=x>"));
        QCOMPARE(p.text("prompt"), QStringLiteral("<i>fox</i>"));
        QVERIFY(p.badges().contains("<b>v1</b>"));
    }

    void hugeMetadata() {
        Panel p;
        QStringList loras;
        // 10,000 LoRA names.
        for (int i = 0; i < 10000; ++i) {
            loras.append(QStringLiteral("lora-%1").arg(i));
        }
        p.select(tile("qref://p/s/one.image?r=1",
                      ItemMetadata({.prompt = QString(1 << 20, 'p'),
                                    .loras = loras,
                                    .seed = std::numeric_limits<qint64>::min(),
                                    .cfg = 1e300})));
        // A prompt of 1 << 20 = 1,048,576 characters collapses to 320 and the ellipsis, 321.
        QCOMPARE(p.text("prompt").size(), 321);
        // The smallest qint64 shows with its sign and every digit.
        QCOMPARE(p.setting("Seed"), QStringLiteral("-9223372036854775808"));
        QCOMPARE(p.setting("CFG"), QStringLiteral("1e+300"));
        QVERIFY(p.row("lorasRow").endsWith("lora-9999"));
        p.child<QPushButton>("readMore")->click();
        // Expanded, all 1,048,576 characters are there.
        QCOMPARE(p.text("prompt").size(), 1 << 20);
    }

    // A 500 px panel in a 900 px window scrolls: the scroll bar lies over
    // the right margin, and the content keeps 16 px on both sides.
    void marginsStayWhileTheContentScrolls() {
        Panel p(true, {900, 900});
        p.browser().setDetailPanelWidth(500);
        p.select(tile(kRevision, fullMetadata()));
        p.settle();
        auto* content = p.child<QScrollArea>("detailContent");
        QVERIFY(content->verticalScrollBar()->maximum() > 0);
        auto* bar = p.child<QScrollBar>("detailScrollBar");
        QVERIFY(bar && bar->isVisible());
        QWidget* preview = p.child("preview");
        // The preview's left edge, measured inside the panel's box.
        const int left = preview->mapTo(p.panel->box(), QPoint()).x();
        QCOMPARE(left, 16);
        // 500 − 2 × 16 = 468 px square.
        QCOMPARE(preview->size(), QSize(468, 468));
        // 16 px to the visible edge, and the bar does not cover the preview.
        QWidget* viewport = content->viewport();
        const int visibleRight = viewport->mapTo(p.panel->box(), QPoint(viewport->width(), 0)).x();
        // The preview ends at 16 + 468 = 484.
        QCOMPARE(visibleRight - (left + preview->width()), 16);
        QVERIFY(bar->mapTo(p.panel->box(), QPoint()).x() >= left + preview->width());
        // The bar scrolls the content.
        bar->setValue(bar->maximum());
        QCOMPARE(content->verticalScrollBar()->value(), content->verticalScrollBar()->maximum());
    }

    // A prompt laid out in parts copies as it was given.
    void aLongPromptCopiesAsGiven() {
        QString prompt;
        // Over 13,000 characters of a repeated phrase, then 2500 letters with no break and a final
        // line, so the text is laid out in several parts.
        while (prompt.size() < 13000) {
            prompt += QStringLiteral("a fox in snow ");
        }
        prompt += QString(2500, 'w') + "\nlast line";
        Panel p;
        p.select(tile(kRevision, fullMetadata(prompt)));
        p.child<QPushButton>("readMore")->click();
        p.settle();
        auto* text = p.child<WrappingText>("prompt");
        // Expanded, the widget holds the whole prompt.
        QCOMPARE(text->text(), prompt);
        text->selectAll();
        text->copy();
        QCOMPARE(QApplication::clipboard()->text(), prompt);
        QTextCursor cursor = text->textCursor();
        // From the second character to one before the end, so the copy is prompt.mid(1, size − 2).
        cursor.setPosition(1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        text->copy();
        QCOMPARE(QApplication::clipboard()->text(), prompt.mid(1, prompt.size() - 2));
    }

    // A prompt of megabytes opens at once and grows into place part by part;
    // meanwhile and after, a selection copies the text as given, the part
    // not laid out yet included, and closing it stops the growth.
    void aPromptOfMegabytesCopiesWholeWhileItOpens() {
        QString prompt;
        // At least 2 << 20 = 2,097,152 characters.
        for (int i = 0; prompt.size() < (2 << 20); ++i) {
            prompt += QStringLiteral("fox%1 in deep snow, ").arg(i);
        }
        Panel p;
        p.select(tile(kRevision, fullMetadata(prompt)));
        p.child<QPushButton>("readMore")->click();
        p.settle();
        auto* text = p.child<WrappingText>("prompt");
        QCOMPARE(text->text(), prompt);
        // characterCount includes the document's closing paragraph separator, hence the minus one.
        const auto laidOut = [text] { return text->document()->characterCount() - 1; };
        // Just after opening only part of the text is in the document.
        QVERIFY(laidOut() < prompt.size());
        const int firstHeight = text->height();
        text->selectAll();
        text->copy();
        // Even so, select-all copies the whole prompt, the part not laid out included.
        QCOMPARE(QApplication::clipboard()->text(), prompt);
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(5);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        text->copy();
        QCOMPARE(QApplication::clipboard()->text(), prompt.mid(5));
        // A selection within the laid-out part: the 20 characters from position 5.
        cursor.setPosition(5);
        cursor.setPosition(25, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        text->copy();
        QCOMPARE(QApplication::clipboard()->text(), prompt.mid(5, 20));

        // Growth finishes on its own; the wait allows up to a minute.
        QVERIFY(quovex::test::waitUntil([&] { return laidOut() >= prompt.size(); },
                                        std::chrono::seconds(60)));
        QVERIFY(text->height() > firstHeight);
        text->selectAll();
        text->copy();
        QCOMPARE(QApplication::clipboard()->text(), prompt);
        cursor = text->textCursor();
        cursor.movePosition(QTextCursor::End);
        // The last seven characters, selected backwards from the end.
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 7);
        text->setTextCursor(cursor);
        text->copy();
        QCOMPARE(QApplication::clipboard()->text(), prompt.right(7));

        // Closed, opened and closed again before it is whole: the short
        // text stays.
        for (int click = 0; click < 3; ++click) {
            // Starting expanded, the three clicks close, open and close.
            p.child<QPushButton>("readMore")->click();
            p.settle();
        }
        QCOMPARE(p.child<QPushButton>("readMore")->text(), QStringLiteral("Read more"));
        QCOMPARE(text->text().size(), 321);
        p.settle();
        // After more settling the document holds only those 321 characters, so the growth the
        // reopening began did not go on.
        QCOMPARE(laidOut(), 321);
    }

    void signedOutSeesNoShareGraphOrCard() {
        // Signed out.
        Panel p(false);
        p.select(tile(kRevision));
        // The heart is shown either way.
        QVERIFY(p.child("favorite"));
        QVERIFY(!p.child("Share"));
        QVERIFY(!p.child("Graph"));
        QVERIFY(!p.child("lineageCard"));
        // Signing in brings Share, Graph and the card without a new selection.
        p.setSignedIn(true);
        QVERIFY(p.child("Share"));
        QVERIFY(p.child("Graph"));
        QVERIFY(p.child("lineageCard"));
    }

    // `picture` says whether the red picture must appear in the preview.
    void previews_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("picture");
        QTest::newRow("local png") << "local png" << true;
        QTest::newRow("http png") << "http png" << true;
        QTest::newRow("http mp4") << "http mp4" << true;
        QTest::newRow("none") << "none" << false;
        QTest::newRow("broken") << "broken" << false;
    }
    void previews() {
        QFETCH(QString, kind);
        QFETCH(bool, picture);
        QTemporaryDir dir;
        // A 400×300 red PNG, used from disk and also served over loopback HTTP.
        const QString png = dir.filePath("red.png");
        QVERIFY(quovex::test::writePicture(png, Qt::red, {400, 300}));
        quovex::test::LoopbackFileServer server;
        QVERIFY(server.listen());
        server.addFile("red.png", png, "image/png");
        // A cached thumbnail of the http video, so no player is needed.
        const QString video = "http://127.0.0.1:9/clip.mp4";
        const QString cache = QDir(dir.path()).filePath("video_thumbnails");
        QDir().mkpath(cache);
        // The cache file is named by the base-36 textHash of the video address, in a
        // "video_thumbnails" folder of the support directory set below.
        QVERIFY(quovex::test::writePicture(
            QDir(cache).filePath(QString::number(textHash(video), 36) + ".jpg"), Qt::red,
            {320, 180}, "JPG"));
        const QString support = dir.path();
        // The service is pointed at the temporary directory, where the thumbnail above lies.
        videoThumbnailService().resetForTesting(
            {.applicationSupportDirectory = [support] { return support; }});

        MediaItem item = tile(kRevision);
        if (kind == "local png") {
            item = tile(kRevision, {}, "png", png);
        } else if (kind == "http png") {
            item = tile(kRevision, {}, "png", server.urlFor("red.png").toString());
        } else if (kind == "http mp4") {
            // The video's location is its own address.
            item = tile(kRevision, {}, "mp4", video, video);
        } else if (kind == "broken") {
            const QString broken = dir.filePath("broken.png");
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A .png whose bytes are no picture.
            file.write("not a picture");
            file.close();
            item = tile(kRevision, {}, "png", broken);
        }
        Panel p;
        p.select(item);
        // Red means red above 200 and green below 60. Expected pictures get 5 s to appear; for the
        // others, 500 ms is the time a wrong picture has to show up.
        const bool red = waitUntil(
            [&] {
                const QColor c = p.previewMiddle();
                return c.red() > 200 && c.green() < 60;
            },
            picture ? 5s : 500ms);
        QCOMPARE(red, picture);
        // Reset so later tests do not use the deleted temporary directory.
        videoThumbnailService().resetForTesting({});
    }

    void handleReadsTheWidthAtEachMove() {
        Panel p;
        p.browser().setDetailPanelWidth(460);
        p.select(tile(kRevision));
        QWidget* handle = p.child("resizeHandle");
        // Pressed 3 px into the handle.
        const QPoint at(3, 100);
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        QMouseEvent move1(QEvent::MouseMove, QPointF(at) - QPointF(10, 0),
                          handle->mapToGlobal(QPointF(at) - QPointF(10, 0)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move1);
        QMouseEvent move2(QEvent::MouseMove, QPointF(at) - QPointF(30, 0),
                          handle->mapToGlobal(QPointF(at) - QPointF(30, 0)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        // Both moves before the panel updates: neither delta is lost.
        QApplication::sendEvent(handle, &move2);
        // Each move counts from the press, not the last move: x −27 is 30 px left, and 460 + 30 =
        // 490.
        QCOMPARE(p.browser().state().detailPanelWidth(), 490.0);
        QMouseEvent move3(QEvent::MouseMove, QPointF(at) - QPointF(60, 0),
                          handle->mapToGlobal(QPointF(at) - QPointF(60, 0)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move3);
        // 60 px left would make 520; the width stops at 500.
        QCOMPARE(p.browser().state().detailPanelWidth(), 500.0);
        p.settle();
        // After settling the panel's box takes the stored width.
        QCOMPARE(p.panel->box()->width(), 500);
    }

    void dragFrom480By30Gives500() {
        Panel p;
        p.browser().setDetailPanelWidth(480);
        p.settle();
        QWidget* handle = p.child("resizeHandle");
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 50));
        QMouseEvent move(QEvent::MouseMove, QPointF(-27, 50), handle->mapToGlobal(QPointF(-27, 50)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-27, 50));
        // 480 + 30 = 510, held at 500.
        QCOMPARE(p.browser().state().detailPanelWidth(), 500.0);
    }

    void heartRemovesThenAdds() {
        Panel p;
        const MediaItem a = tile("qref://p/s/a.image?r=1");
        const MediaItem b = tile("qref://p/s/b.image?r=1");
        // Both are in the playlist, so the heart starts as "remove".
        p.browser().addToPlaylist(a);
        p.browser().addToPlaylist(b);
        p.select(a);
        QWidget* heart = p.child("favorite");
        QCOMPARE(heart->toolTip(), QStringLiteral("Remove from Playlist"));
        QTest::mouseClick(heart, Qt::LeftButton);
        p.settle();
        // Only b remains.
        QCOMPARE(p.browser().state().playlistItems().size(), 1);
        QCOMPARE(p.browser().state().playlistItems()[0].id(), b.id());
        QCOMPARE(heart->toolTip(), QStringLiteral("Add to Playlist"));
        QTest::mouseClick(heart, Qt::LeftButton);
        p.settle();
        QCOMPARE(p.browser().state().playlistItems().size(), 2);
        // Added again, a goes to the end.
        QCOMPARE(p.browser().state().playlistItems()[1].id(), a.id());
    }

    void fallbackGraphs() {
        // With metadata the fallback has five nodes: project, space, the item, model-lora and the
        // revision.
        const LineageGraphData withModel = fallbackLineageGraph(tile(kRevision, fullMetadata()));
        QStringList ids;
        for (const GraphNode& n : withModel.nodes()) {
            ids.append(n.id());
        }
        QCOMPARE(ids, (QStringList{"project", "space", "item-" + kRevision, "model-lora",
                                   "revision-1"}));
        QCOMPARE(withModel.edges().size(), 4);
        // The fourth edge runs from the revision as a dependency.
        QVERIFY(withModel.edges()[3].type() == GraphEdgeType::dependsOn);
        QCOMPARE(withModel.edges()[3].sourceId(), QStringLiteral("revision-1"));
        QCOMPARE(withModel.rootNode()->id(), QStringLiteral("project"));
        // The fallback marks no focus node.
        QVERIFY(!withModel.focusNode());
        QCOMPARE(withModel.nodes()[2].metadata().size(), 3);
        // The revision node is labelled with the item's revision.
        QCOMPARE(withModel.nodes()[4].label(), QStringLiteral("v3"));

        // Without metadata the model-lora node and its edge are left out.
        const LineageGraphData bare = fallbackLineageGraph(tile(kRevision, std::nullopt));
        QCOMPARE(bare.nodes().size(), 4);
        QCOMPARE(bare.edges().size(), 3);
        QCOMPARE(*bare.nodes()[0].qref(), QStringLiteral("qref://project"));
    }

    // ---- opening the lineage ----

    void opensTheFetchedGraph() {
        Panel p;
        // An empty edges answer, and empty artifacts below.
        quovex::GetEdgesResponse none;
        p.service.setResponse<quovex::GetEdgesRequest>(none);
        p.service.setResponse<quovex::GetArtifactsRequest>(quovex::GetArtifactsResponse());
        p.select(tile(kRevision, fullMetadata()));
        QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return p.overlay() != nullptr; }));
        LineageGraphOverlay* overlay = p.overlay();
        QCOMPARE(overlay->findChild<ElidedLabel*>("overlayTitle")->text(),
                 QStringLiteral("Lineage: Hero hero.image?r=3"));
        QCOMPARE(overlay->selectedNode()->id(), "revision:" + kRevision);
        QCOMPARE(overlay->graphData().nodes().size(), 5);  // project, a, b, item, revision
        // The edges lookup asks with the selected revision's qref.
        QCOMPARE(p.service.requests<quovex::GetEdgesRequest>()[0].qref().uri(),
                 kRevision.toStdString());
        // Dismissed so cleanup finds no layer.
        WindowOverlay::of(overlay)->dismiss();
    }

    // A large lineage is laid out before the overlay opens, centred on its
    // focus, with the focus's connections listed; closed, it leaves nothing
    // open, and the next opening is served from the cache.
    void aLargeLineageOpensLaidOutAndAgainFromTheCache() {
        Panel p(true, {1600, 1000});
        quovex::GetEdgesResponse edges;
        constexpr int kEdges = 10000;
        // 10,000 edges from the revision to distinct items spread over 50 spaces.
        for (int i = 0; i < kEdges; ++i) {
            quovex::Edge* e = edges.add_edges();
            e->mutable_source_qref()->set_uri(kRevision.toStdString());
            e->mutable_target_qref()->set_uri("qref://q/s" + std::to_string(i % 50) + "/far" +
                                              std::to_string(i) + ".image?r=1");
            e->set_edge_type("DERIVED_FROM");
        }
        p.service.setResponse<quovex::GetEdgesRequest>(edges);
        p.service.setResponse<quovex::GetArtifactsRequest>(quovex::GetArtifactsResponse());
        p.select(tile(kRevision, fullMetadata()));
        // Opened twice; the request count at the end shows the second opening asked nothing.
        for (int opening = 0; opening < 2; ++opening) {
            QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return p.overlay() != nullptr; }));
            LineageGraphOverlay* overlay = p.overlay();
            p.settle();
            LineageGraphWidget* view = overlay->graphView();
            // The shown positions must equal autoLayoutNodes on the same data, so the layout is
            // done before the view shows it.
            const LineageGraphData placed = autoLayoutNodes(overlay->graphData());
            QCOMPARE(view->graphData().nodes().size(), placed.nodes().size());
            for (qsizetype i = 0; i < placed.nodes().size(); ++i) {
                QCOMPARE(view->graphData().nodes()[i].position(), placed.nodes()[i].position());
            }
            const QString focus = "revision:" + kRevision;
            // In the middle of what the legend and the zoom buttons leave free.
            const QPointF shown = view->nodeRect(focus)->center();
            const QRectF buttons =
                QRectF(view->findChild<QToolButton*>()->geometry())
                    .united(view->findChildren<QToolButton*>().last()->geometry());
            // The focus's centre lies within 1 px of the middle of the free area: half the
            // distance to 12 px left of the zoom buttons, and to 12 px above the legend.
            QVERIFY(std::abs(shown.x() - (buttons.left() - 12) / 2.0) <= 1);
            QVERIFY(std::abs(shown.y() - (view->legendRect().top() - 12) / 2.0) <= 1);
            auto* connections = overlay->findChild<QAbstractItemView*>("connections");
            QVERIFY(connections);
            // "Incoming", the item, a gap, "Outgoing" and one row per edge.
            QCOMPARE(connections->model()->rowCount(), kEdges + 4);
            // The first frame draws the focus where the layout put it.
            const QImage frame = view->grab().toImage();
            // 80 px right and 2 px down from the focus's top-left is in the revision colour on the
            // very first grab.
            QCOMPARE(frame.pixelColor(view->nodeRect(focus)->topLeft().toPoint() + QPoint(80, 2)),
                     graphNodeTypeColor(GraphNodeType::revision));
            WindowOverlay::of(overlay)->dismiss();
            p.settle();
            // Deferred deletes are delivered so the layer count reads zero between openings.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(WindowOverlay::liveCount(), 0);
        }
        // One GetEdges request for both openings.
        QCOMPARE(p.service.requests<quovex::GetEdgesRequest>().size(), std::size_t(1));
    }

    void bareItemAsksWithItsOwnQref() {
        Panel p;
        p.service.setResponse<quovex::GetEdgesRequest>(quovex::GetEdgesResponse());
        p.service.setResponse<quovex::GetArtifactsRequest>(quovex::GetArtifactsResponse());
        // A qref without any revision.
        const QString bare = "qref://p/hero.image";
        p.select(tile(bare, fullMetadata()));
        p.child<QToolButton>("Graph")->click();
        QVERIFY(waitUntil([&] { return p.overlay() != nullptr; }));
        // Asked with the bare qref exactly as given.
        QCOMPARE(p.service.requests<quovex::GetEdgesRequest>()[0].qref().uri(), bare.toStdString());
        bool focusV1 = false;
        for (const GraphNode& n : p.overlay()->graphData().nodes()) {
            // The focus node is the bare qref's revision, labelled "v1 (Latest)".
            focusV1 |= n.isFocus() && n.label() == "v1 (Latest)" && n.id() == "revision:" + bare;
        }
        QVERIFY(focusV1);
        WindowOverlay::of(p.overlay())->dismiss();
    }

    // The fixed graph is no lineage: a failing service is said as such.
    void aServiceFailureIsSaidNotTheFallback() {
        Panel p;
        // The edges lookup fails with UNAVAILABLE and the message "down".
        p.service.setStatus<quovex::GetEdgesRequest>(grpc::StatusCode::UNAVAILABLE, "down");
        p.select(tile(kRevision, fullMetadata()));
        QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return p.failure() != nullptr; }));
        // No graph, not even the fallback, is shown.
        QVERIFY(!p.overlay());
        // The service's message reaches the card.
        QVERIFY2(p.failure()->reason().contains("down"), qPrintable(p.failure()->reason()));
        WindowOverlay::topOver(&p.window)->dismiss();
    }

    void badQrefIsLoggedAndFallsBack() {
        quovex::platform::LogCapture log;
        Panel p;
        // An id that is no qref.
        p.select(tile("not a qref"));
        QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return p.overlay() != nullptr; }));
        // The parse failure is logged with the text that failed.
        QVERIFY(log.contains("Failed to parse qref: not a qref - "));
        // The four-node fallback is shown, and the service is never asked.
        QCOMPARE(p.overlay()->graphData().nodes().size(), 4);
        QVERIFY(p.service.requests<quovex::GetEdgesRequest>().empty());
        WindowOverlay::of(p.overlay())->dismiss();
    }

    // A lookup that fails is said with "Try again", never the fixed graph.
    void failingLookupIsSaid() {
        quovex::platform::LogCapture log;
        // The lineage provider is replaced by one that yields once and then throws.
        Panel p(true, {900, 1000},
                {lineageGraphProvider.overrideWith(
                    [](state::Ref&, const LineageGraphParams&) -> QCoro::Task<LineageGraphResult> {
                        co_await quovex::platform::yieldToEventLoop();
                        throw std::runtime_error("no client");
                    })});
        p.select(tile(kRevision));
        QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return p.failure() != nullptr; }));
        // The exception's message is logged and shown as the reason.
        QVERIFY2(log.contains("Failed to fetch lineage graph: no client"),
                 qPrintable(log.lines().join('\n')));
        QCOMPARE(p.failure()->title(), QStringLiteral("Could not load the lineage"));
        QCOMPARE(p.failure()->reason(), QStringLiteral("no client"));
        for (const bool dark : {false, true}) {
            // A screenshot of the card in each theme.
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            p.settle();
            quovex::test::saveScreenshot(&p.window,
                                         QString("lineage-failure-") + (dark ? "dark" : "light"));
        }
        WindowOverlay::topOver(&p.window)->dismiss();
        p.settle();
        // Dismissing the card leaves no overlay behind.
        QVERIFY(!p.overlay());
    }

    void stalledLookupEndsAtTheBound() {
        quovex::platform::LogCapture log;
        Panel p;
        // An hour's delay means the edges answer never comes within the test.
        p.service.setDelay<quovex::GetEdgesRequest>(1h);
        p.select(tile(kRevision, fullMetadata()));
        QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
        p.settle();
        QVERIFY(
            waitUntil([&] { return p.service.requests<quovex::GetEdgesRequest>().size() == 1; }));
        // While the lookup waits a spinner layer is up.
        QCOMPARE(p.top()->objectName(), QStringLiteral("lineageSpinner"));
        // Neither Escape nor a press outside closes the spinner.
        QTest::keyClick(p.top(), Qt::Key_Escape);
        // Pressed at the layer's corner, on the barrier.
        QTest::mouseClick(WindowOverlay::topOver(&p.window), Qt::LeftButton, {}, QPoint(5, 5));
        p.settle();
        QCOMPARE(p.top()->objectName(), QStringLiteral("lineageSpinner"));
        // At 19 s on the fake clock it still waits.
        p.fixture.clock.advance(19s);
        p.settle();
        QCOMPARE(p.top()->objectName(), QStringLiteral("lineageSpinner"));
        // The 20th second ends the wait.
        p.fixture.clock.advance(1s);
        QVERIFY(waitUntil([&] { return p.failure() != nullptr; }));
        // The card states the 20 s bound; the log gives it as 20000 ms.
        QCOMPARE(p.failure()->reason(),
                 QStringLiteral("The asset service did not answer within 20 seconds."));
        QVERIFY2(log.contains("Failed to fetch lineage graph: Timed out after 20000 ms"),
                 qPrintable(log.lines().join('\n')));
        WindowOverlay::topOver(&p.window)->dismiss();
    }

    // A lookup that failed or timed out is not kept: the next opening asks
    // the service again and shows the real graph.
    void aFailedLookupIsAskedAgain_data() {
        QTest::addColumn<bool>("hangs");
        QTest::newRow("timed out") << true;
        QTest::newRow("failed") << false;
    }
    void aFailedLookupIsAskedAgain() {
        QFETCH(bool, hangs);
        Panel p;
        if (hangs) {
            // The lookup hangs in this row and fails outright in the other.
            p.service.setDelay<quovex::GetEdgesRequest>(1h);
        } else {
            p.service.setStatus<quovex::GetEdgesRequest>(grpc::StatusCode::UNAVAILABLE, "down");
        }
        p.select(tile(kRevision, fullMetadata()));
        QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
        QVERIFY(
            waitUntil([&] { return p.service.requests<quovex::GetEdgesRequest>().size() == 1; }));
        if (hangs) {
            p.settle();
            // For the hang, 20 s on the fake clock times the lookup out.
            p.fixture.clock.advance(20s);
        }
        QVERIFY(waitUntil([&] { return p.failure() != nullptr; }));

        // The service answers again: "Try again" brings the lineage.
        p.service.clearScripts();
        // Now the service answers, with empty edges and artifacts.
        p.service.setResponse<quovex::GetEdgesRequest>(quovex::GetEdgesResponse());
        p.service.setResponse<quovex::GetArtifactsRequest>(quovex::GetArtifactsResponse());
        // "Try again" on the failure card.
        p.failure()->retryButton()->click();
        QVERIFY(waitUntil([&] { return p.overlay() != nullptr; }));
        QVERIFY(!p.failure());
        // A second request: the failure was not cached.
        QCOMPARE(p.service.requests<quovex::GetEdgesRequest>().size(), std::size_t(2));
        QVERIFY(p.overlay()->selectedNode());
        QCOMPARE(p.overlay()->selectedNode()->id(), "revision:" + kRevision);
        QCOMPARE(p.overlay()->graphData().nodes().size(), 5);
        WindowOverlay::of(p.overlay())->dismiss();
    }

    // The answer of 100,000 edges that comes after the time-out is dropped
    // unbuilt: its last edge's bad qref would otherwise fail the build.
    void aLateLargeAnswerIsDroppedUnbuilt() {
        quovex::platform::LogCapture log;
        Panel p;
        // The promise holds the service's handler until the test releases it.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        quovex::GetEdgesResponse large;
        for (int i = 0; i < 100000; ++i) {
            quovex::Edge* e = large.add_edges();
            e->mutable_source_qref()->set_uri(kRevision.toStdString());
            e->mutable_target_qref()->set_uri("qref://q/s/far" + std::to_string(i) + ".image?r=1");
            e->set_edge_type("DERIVED_FROM");
        }
        // The last edge gets a target qref that cannot be parsed.
        large.mutable_edges(large.edges_size() - 1)->mutable_target_qref()->set_uri("bad");
        p.service.setHandler<quovex::GetEdgesRequest>(
            [released, large](const quovex::GetEdgesRequest&, quovex::GetEdgesResponse* out) {
                released.wait();
                *out = large;
                return grpc::Status::OK;
            });
        // Released before the service goes, whatever the test's outcome.
        auto releaseOnce = qScopeGuard([&] { release->set_value(); });
        p.select(tile(kRevision, fullMetadata()));
        QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
        QVERIFY(
            waitUntil([&] { return p.service.requests<quovex::GetEdgesRequest>().size() == 1; }));
        p.settle();
        // The fake clock passes the 20 s bound while the handler is still blocked.
        p.fixture.clock.advance(20s);
        QVERIFY(waitUntil([&] { return p.failure() != nullptr; }));
        WindowOverlay::topOver(&p.window)->dismiss();
        // Released only once the card is gone; the guard is dismissed so the promise is not set
        // twice, which std::promise refuses with an exception.
        release->set_value();
        releaseOnce.dismiss();
        // Dropping is logged once the late answer arrives, allowed up to a minute.
        QVERIFY2(
            waitUntil([&] { return log.contains("Dropped a lineage answer that came too late"); },
                      60s),
            qPrintable(log.lines().join('\n')));
        // The late answer was never built, so its bad qref caused no build failure.
        QVERIFY2(!log.contains("Failed to build lineage graph"),
                 qPrintable(log.lines().join('\n')));
    }

    // Artifacts that could not be read are said above the graph, which has
    // the rest; once they answer, "Try again" brings them.
    void missingArtifactsAreSaidAndTriedAgain() {
        Panel p;
        p.service.setResponse<quovex::GetEdgesRequest>(quovex::GetEdgesResponse());
        // Only the artifacts lookup fails.
        p.service.setStatus<quovex::GetArtifactsRequest>(grpc::StatusCode::UNAVAILABLE,
                                                         "artifacts down");
        p.select(tile(kRevision, fullMetadata()));
        QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return p.overlay() != nullptr; }));
        // The notice is a failure view inside the graph overlay, not a layer of its own.
        auto* notice = p.overlay()->findChild<FailureView*>("lineageArtifactsFailure");
        QVERIFY(notice);
        QVERIFY(notice->isVisibleTo(p.overlay()));
        QVERIFY2(notice->reason().contains("artifacts down"), qPrintable(notice->reason()));
        // The graph still has the five nodes from the edges lookup.
        QCOMPARE(p.overlay()->graphData().nodes().size(), 5);
        for (const bool dark : {false, true}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            p.settle();
            quovex::test::saveScreenshot(
                &p.window, QString("lineage-artifacts-failure-") + (dark ? "dark" : "light"));
        }

        p.service.clearScripts();
        p.service.setResponse<quovex::GetEdgesRequest>(quovex::GetEdgesResponse());
        quovex::GetArtifactsResponse artifacts;
        quovex::ArtifactResponse* still = artifacts.add_artifacts();
        // One artifact under the revision.
        still->mutable_qref()->set_uri((kRevision + "&a=still.png").toStdString());
        still->set_name("still.png");
        still->set_location("/r/still.png");
        p.service.setResponse<quovex::GetArtifactsRequest>(artifacts);
        // "Try again" on the notice.
        notice->retryButton()->click();
        QVERIFY(
            waitUntil([&] { return p.overlay() && p.overlay()->graphData().nodes().size() == 6; }));
        // The notice goes away with the retry's success.
        QVERIFY(!p.overlay()->findChild<FailureView*>("lineageArtifactsFailure"));
        WindowOverlay::of(p.overlay())->dismiss();
    }

    void removedPanelOpensNothing() {
        Panel p;
        // The edges lookup hangs.
        p.service.setDelay<quovex::GetEdgesRequest>(1h);
        p.select(tile(kRevision, fullMetadata()));
        QTest::mouseClick(p.child("lineageCard"), Qt::LeftButton);
        QVERIFY(
            waitUntil([&] { return p.service.requests<quovex::GetEdgesRequest>().size() == 1; }));
        // The selection is cleared while the lookup waits.
        p.browser().clearSelection();
        p.settle();
        // The time-out then passes with no item selected.
        p.fixture.clock.advance(20s);
        p.settle();
        processPendingEvents();
        // Neither a failure card nor a graph opens, now or 50 ms later.
        QVERIFY(!p.top());
        QTest::qWait(50);
        QVERIFY(!p.top());
    }

    // ---- pictures ----

    void screenshots_data() {
        // Six rows: dark and light for each of full, bare and empty.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("what");
        for (const bool dark : {true, false}) {
            for (const char* what : {"full", "bare", "empty"}) {
                QTest::newRow(
                    qPrintable(QStringLiteral("%1-%2").arg(dark ? "dark" : "light", what)))
                    << dark << QString::fromLatin1(what);
            }
        }
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QString, what);
        QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
        QTemporaryDir dir;
        const QString png = dir.filePath("sky.png");
        // A 600×600 gradient: red 40 to 159 across, green 80 to 179 down, blue fixed at 200.
        QImage picture(600, 600, QImage::Format_RGB32);
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 600; ++x) {
                picture.setPixelColor(x, y, QColor(40 + x / 5, 80 + y / 6, 200));
            }
        }
        QVERIFY(picture.save(png));
        // A 420×1500 window, with the panel set to 400 wide.
        Panel p(true, {420, 1500});
        p.browser().setDetailPanelWidth(400);
        if (what == "full") {
            p.select(tile(kRevision,
                          fullMetadata("A red fox curled up in fresh snow under pine trees, "
                                       "soft morning light, shallow depth of field, film grain, "
                                       "35mm photograph, muted colours, highly detailed fur, "
                                       "crisp snowflakes drifting down, quiet winter forest "
                                       "scene with long shadows and a hint of mist between the "
                                       "trunks, cinematic composition, rule of thirds, natural "
                                       "palette with warm highlights on the fur and cool blue "
                                       "shadows in the snow drifts around"),
                          "png", png));
        } else if (what == "bare") {
            // An mp4 with no metadata.
            p.select(tile("qref://p/s/clip.video?r=2&a=clip.mp4", std::nullopt, "mp4"));
        }
        p.settle();
        // The full case waits longer for its picture to load.
        QTest::qWait(what == "full" ? 300 : 50);
        p.settle();
        quovex::test::saveScreenshot(p.panel, "detail-panel-" + QString(QTest::currentDataTag()));
        // Back to dark for whatever runs next.
        QuovexTheme::apply(QuovexTheme::darkTheme());
    }
};

QTEST_MAIN(DetailPanelTest)
#include "test_detail_panel.moc"
