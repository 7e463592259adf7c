// The clip tile: sizes, decode sizes, date labels, chips, thumbnails and taps.
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/theme/quovex_theme.h"
#include "app/theme/text_scale.h"
#include "app/views/common/network_image.h"
#include "app/views/grid/clip_container.h"
#include "app/views/grid/clip_painting.h"
#include "app/views/grid/clip_thumbnail.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/view_screenshot.h"

using namespace quovex::app;
using quovex::test::clipItem;
using quovex::test::waitUntil;

namespace {

// The dark palette every layout and paint call below uses by default, so a layout computed
// separately in a test matches the one used to paint.
const QuovexColors& kDark = darkColors;

// Paints one tile at `edge` onto a transparent image.
QImage paintTile(const MediaItem& item, double edge, const ClipTileOptions& options,
                 const ClipThumbnailState& content = {}, const QuovexColors& colors = kDark) {
    // The image side is the edge cut down to whole pixels, so a 160 edge gives a 160 by 160 image
    // whose pixels line up with a layout of the rectangle (0, 0, 160, 160).
    QImage image(int(edge), int(edge), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The layout is built from the same square and colours that the tests later pass to
    // layoutClipTile, so rectangles from either call address the same pixels.
    const ClipTileLayout layout = layoutClipTile(item, QRectF(0, 0, edge, edge), options, colors);
    paintClipTile(painter, layout, item, options, content, colors);
    // Ending the painter before the return finishes all drawing into the image the caller then
    // reads.
    painter.end();
    return image;
}

// Pixels in `area` close to `colour`.
int pixelsLike(const QImage& image, const QRectF& area, QColor colour, int tolerance = 40) {
    int count = 0;
    // The rectangle is rounded outward to whole pixels and clipped to the image, so an area
    // reaching past the edge is read only where pixels exist.
    const QRect box = area.toAlignedRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts only if each channel is strictly within the tolerance and it is
            // nearly opaque. With tolerance 40 and pure red, a pixel (220, 30, 10, 255) counts,
            // while the same colour at alpha 128 does not.
            if (std::abs(c.red() - colour.red()) < tolerance &&
                std::abs(c.green() - colour.green()) < tolerance &&
                std::abs(c.blue() - colour.blue()) < tolerance && c.alpha() > 200) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace

class ClipContainerTest : public QObject {
    Q_OBJECT

  private slots:
    // The expected icon base is a quarter of the drawn edge in the sized rows: 60 gives 15, 79
    // gives 19.75 and 90 gives 22.5. Tiles below 90 are tiny and have no chips, those below 100
    // are small, and the name font steps 8, 9, 11 across tiny, small and neither.
    void sizeClasses_data() {
        QTest::addColumn<std::optional<double>>("size");
        QTest::addColumn<double>("edge");
        QTest::addColumn<bool>("small");
        QTest::addColumn<bool>("tiny");
        QTest::addColumn<bool>("chips");
        QTest::addColumn<double>("nameFont");
        QTest::addColumn<double>("iconBase");
        QTest::newRow("50 is drawn at 60, small and tiny")
            << std::optional<double>(50) << 60.0 << true << true << false << 8.0 << 15.0;
        QTest::newRow("79 is tiny")
            << std::optional<double>(79) << 79.0 << true << true << false << 8.0 << 19.75;
        QTest::newRow("90 is small, not tiny")
            << std::optional<double>(90) << 90.0 << true << false << true << 9.0 << 22.5;
        QTest::newRow("100 is neither")
            << std::optional<double>(100) << 100.0 << false << false << true << 11.0 << 25.0;
        QTest::newRow("no size is neither")
            << std::optional<double>() << 140.0 << false << false << true << 11.0 << 36.0;
    }
    void sizeClasses() {
        QFETCH(std::optional<double>, size);
        QFETCH(double, edge);
        QFETCH(bool, small);
        QFETCH(bool, tiny);
        QFETCH(bool, chips);
        QFETCH(double, nameFont);
        QFETCH(double, iconBase);

        // Only the item, the tap callback and the optional size matter here. The size alone
        // decides the size class.
        ClipContainer tile(clipItem(QStringLiteral("a")), false, {}, size);
        // Without a size the layout follows the widget, so the 140 resize gives the 140 edge in
        // the last row.
        tile.resize(140, 140);
        const ClipTileLayout layout = tile.tileLayout();
        QCOMPARE(layout.frame.width(), edge);
        QCOMPARE(layout.frame.height(), edge);
        QCOMPARE(layout.small, small);
        QCOMPARE(layout.tiny, tiny);
        QCOMPARE(layout.kindChip.has_value(), chips);
        QCOMPARE(layout.typeChip.has_value(), chips);
        QCOMPARE(layout.nameFontPx, nameFont);
        QCOMPARE(layout.iconBase, iconBase);
        // Sized tiles keep their own square of the drawn edge even after the 140 resize. Unsized
        // ones take the resize, which the frame checks above already cover.
        if (size) {
            QCOMPARE(tile.size(), QSize(int(edge), int(edge)));
        }
    }

    // The expected decode side comes from size times pixel ratio, with sizes under 60 counted as
    // 60, and is then put into a bucket. For example, 50 at 2 becomes 60 at 2, which is 120 px and
    // gives 64. 64 at 2 is 128 px and gives 256, 160 at 3 is 480 px and gives 512, and anything
    // from 640 px up, such as 5000 at 2, stops at 768.
    void decodeSizes_data() {
        QTest::addColumn<std::optional<double>>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<std::optional<int>>("decode");
        QTest::newRow("no size") << std::optional<double>() << 2.0 << std::optional<int>();
        QTest::newRow("100 at 2") << std::optional<double>(100) << 2.0 << std::optional<int>(256);
        QTest::newRow("60 at 1") << std::optional<double>(60) << 1.0 << std::optional<int>(64);
        QTest::newRow("50 counts as 60")
            << std::optional<double>(50) << 2.0 << std::optional<int>(64);
        QTest::newRow("127 px") << std::optional<double>(127) << 1.0 << std::optional<int>(64);
        QTest::newRow("128 px") << std::optional<double>(64) << 2.0 << std::optional<int>(256);
        QTest::newRow("160 at 2") << std::optional<double>(160) << 2.0 << std::optional<int>(256);
        QTest::newRow("160 at 3") << std::optional<double>(160) << 3.0 << std::optional<int>(512);
        QTest::newRow("640 px") << std::optional<double>(320) << 2.0 << std::optional<int>(768);
        QTest::newRow("huge") << std::optional<double>(5000) << 2.0 << std::optional<int>(768);
    }
    void decodeSizes() {
        QFETCH(std::optional<double>, size);
        QFETCH(double, ratio);
        QFETCH(std::optional<int>, decode);
        // With no size there is no decode size at all, so no fixed default is expected.
        QCOMPARE(clipDecodeSize(size, ratio), decode);
    }

    void dateLabels_data() {
        QTest::addColumn<qint64>("minutesAgo");
        QTest::addColumn<QString>("label");
        // This must be the same instant as the one in dateLabels, because the calendar rows are
        // stored as minutes before it.
        const DateTime now = DateTime::local(2024, 3, 21, 15, 0);
        // Turns a calendar time into whole minutes before now, which dateLabels converts back by
        // subtracting them from the same now.
        const auto ago = [&](const DateTime& then) {
            return then.microsecondsUntil(now) / 60'000'000;
        };
        QTest::newRow("now") << qint64(0) << QStringLiteral("Today");
        // 23 hours before 15:00 on the 21st is 16:00 on the 20th, yet the label is Today. The
        // label goes by elapsed time, not by calendar day.
        QTest::newRow("23 h") << qint64(23 * 60) << QStringLiteral("Today");
        QTest::newRow("30 h") << qint64(30 * 60) << QStringLiteral("Yesterday");
        QTest::newRow("2 days") << qint64(48 * 60) << QStringLiteral("2d ago");
        QTest::newRow("6 days 23 h") << qint64((6 * 24 + 23) * 60) << QStringLiteral("6d ago");
        // From seven days back the label becomes month/day, and the next row shows that single
        // digits are not zero-padded.
        QTest::newRow("7 days: 14 March")
            << ago(DateTime::local(2024, 3, 14, 15, 0)) << QStringLiteral("3/14");
        QTest::newRow("no zero padding")
            << ago(DateTime::local(2023, 1, 5, 9, 0)) << QStringLiteral("1/5");
        // A time three hours in the future still reads Today.
        QTest::newRow("hours ahead") << qint64(-3 * 60) << QStringLiteral("Today");
    }
    void dateLabels() {
        QFETCH(qint64, minutesAgo);
        QFETCH(QString, label);
        const DateTime now = DateTime::local(2024, 3, 21, 15, 0);
        // Minutes are turned into microseconds: 30 hours is 1800 minutes, or 108,000,000,000 µs,
        // before now.
        QCOMPARE(ClipContainer::formatDate(now.addMicroseconds(-minutesAgo * 60'000'000), now),
                 label);
    }

    // Kind names are matched without regard to case, as the Texture and IMAGE rows show.
    void kindColours_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("model") << "model" << QRgb(0xFF5C6BC0);
        QTest::newRow("Texture") << "Texture" << QRgb(0xFF26A69A);
        QTest::newRow("workflow") << "workflow" << QRgb(0xFFFF7043);
        QTest::newRow("IMAGE") << "IMAGE" << QRgb(0xFF66BB6A);
        QTest::newRow("video") << "video" << QRgb(0xFFAB47BC);
        QTest::newRow("animation") << "animation" << QRgb(0xFFFFCA28);
        QTest::newRow("material") << "material" << QRgb(0xFF42A5F5);
        QTest::newRow("lora") << "lora" << QRgb(0xFF6B4EFF);
    }
    void kindColours() {
        QFETCH(QString, kind);
        QFETCH(QRgb, colour);
        QCOMPARE(kindColor(kind).rgba(), colour);
        // The kind chip is painted in that colour.
        const MediaItem item = clipItem(QStringLiteral("k"), QStringLiteral("png"), std::nullopt,
                                        false, QStringLiteral("v1"), kind);
        const ClipTileOptions options{.size = 200};
        const QImage image = paintTile(item, 200, options);
        const ClipTileLayout layout = layoutClipTile(item, QRectF(0, 0, 200, 200), options, kDark);
        // At least a third of the chip must be within 12 of the kind colour. The rest leaves room
        // for the chip's label and edges.
        QVERIFY(pixelsLike(image, *layout.kindChip, QColor::fromRgba(colour), 12) >
                layout.kindChip->width() * layout.kindChip->height() / 3);
    }

    void imageThumbnailTest_data() {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::addColumn<bool>("image");
        // Both upper-case extensions and scheme-less http paths count as pictures. Video
        // extensions in any case, and relative paths, do not.
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("upper-case JPEG") << std::optional<QString>("/media/SHOT.JPEG") << true;
        QTest::newRow("webp") << std::optional<QString>("/media/a.webp") << true;
        QTest::newRow("gif") << std::optional<QString>("file:///media/a.gif") << true;
        QTest::newRow("drive path") << std::optional<QString>("C:\\media\\a.png") << true;
        QTest::newRow("http image") << std::optional<QString>("https://cdn/a.png") << true;
        QTest::newRow("http, no extension")
            << std::optional<QString>("https://cdn/pic?id=3") << true;
        QTest::newRow("http video") << std::optional<QString>("https://cdn/v.mp4") << false;
        QTest::newRow("http upper-case MOV") << std::optional<QString>("http://cdn/v.MOV") << false;
        QTest::newRow("local video") << std::optional<QString>("/media/v.mp4") << false;
        QTest::newRow("relative path") << std::optional<QString>("media/a.png") << false;
    }
    void imageThumbnailTest() {
        QFETCH(std::optional<QString>, path);
        QFETCH(bool, image);
        QCOMPARE(hasImageThumbnail(path), image);
    }

    void revisionBadgeOnlyWithARevision() {
        // An empty revision string is what leaves this item without a revision badge.
        const MediaItem unexpanded =
            clipItem(QStringLiteral("u"), QStringLiteral("item"), std::nullopt, false, QString());
        const MediaItem clip = clipItem(QStringLiteral("c"));
        const ClipTileOptions options{.size = 160};
        QVERIFY(!layoutClipTile(unexpanded, QRectF(0, 0, 160, 160), options, kDark).revisionBadge);
        const ClipTileLayout layout = layoutClipTile(clip, QRectF(0, 0, 160, 160), options, kDark);
        QVERIFY(layout.revisionBadge);
        // The badge sits inside the top bar, and the date ends at or before the badge's left edge,
        // so the two never overlap.
        QVERIFY(layout.revisionBadge->right() <= layout.topBar.right());
        QVERIFY(layout.dateRect.right() <= layout.revisionBadge->left());
        const QImage image = paintTile(clip, 160, options);
        QVERIFY(pixelsLike(image, *layout.revisionBadge, QColor::fromRgba(kAccentColor), 10) > 10);
        // The clip's top bar is reused for the unexpanded tile because both are laid out in the
        // same 160 square. No accent-coloured pixel may appear there.
        QCOMPARE(pixelsLike(paintTile(unexpanded, 160, options), layout.topBar,
                            QColor::fromRgba(kAccentColor), 10),
                 0);
    }

    void deprecatedTileIsFadedAndStruckThrough() {
        const ClipTileOptions options{.size = 200};
        const MediaItem live = clipItem(QStringLiteral("d"));
        const MediaItem gone =
            clipItem(QStringLiteral("d"), QStringLiteral("png"), std::nullopt, true);
        const ClipTileLayout layout = layoutClipTile(gone, QRectF(0, 0, 200, 200), options, kDark);
        // A deprecated tile draws at a quarter opacity, so the opaque thumbnail corner drops from
        // alpha 255 to about 64 (255 × 0.25 = 63.75, checked within 2).
        QCOMPARE(layout.opacity, 0.25);
        const QImage faded = paintTile(gone, 200, options);
        const QImage solid = paintTile(live, 200, options);
        const QPoint middle = layout.thumbnailArea.topLeft().toPoint() + QPoint(5, 5);
        QCOMPARE(solid.pixelColor(middle).alpha(), 255);
        QVERIFY(qAbs(faded.pixelColor(middle).alpha() - 64) <= 2);
        // The name's colour and line, read at full strength.
        ClipTileLayout full = layout;
        // The name is repainted at full opacity so that the faded alpha does not push its red
        // below the 180 threshold.
        full.opacity = 1;
        QImage opaque(200, 200, QImage::Format_ARGB32_Premultiplied);
        opaque.fill(Qt::transparent);
        QPainter painter(&opaque);
        paintClipTile(painter, full, gone, options, {}, kDark);
        painter.end();
        int red = 0;
        int struck = 0;
        const QRect name = full.nameRect.toAlignedRect();
        for (int y = name.top(); y <= name.bottom(); ++y) {
            int redInRow = 0;
            for (int x = name.left(); x <= name.right(); ++x) {
                const QColor c = opaque.pixelColor(x, y);
                // Reddish means red above 180, with green and blue both below 130.
                if (c.red() > 180 && c.green() < 130 && c.blue() < 130) {
                    ++redInRow;
                }
            }
            red += redInRow;
            // The line through the text is one long red run.
            struck = std::max(struck, redInRow);
        }
        QVERIFY(red > 20);
        const double textWidth =
            QFontMetricsF(scaledFont(full.nameFontPx)).horizontalAdvance(gone.name());
        // The line must cover at least 80% of the name's advance width at the layout's font size.
        // On failure, the run length is printed.
        QVERIFY2(struck >= 0.8 * textWidth, qPrintable(QString::number(struck)));
    }

    void closeBadgeTakesItsTapAndTheRestCallsOnTap() {
        int taps = 0;
        int closes = 0;
        ClipContainer tile(
            clipItem(QStringLiteral("x")), false, [&] { ++taps; }, 120.0, true, [&] { ++closes; });
        tile.show();
        const QRectF badge = *tile.tileLayout().closeBadge;
        // The badge is 14 px wide and lies fully within the 120 px tile's width and top.
        QVERIFY(badge.right() <= 120 && badge.top() >= 0 && badge.width() == 14);
        QTest::mouseClick(&tile, Qt::LeftButton, {}, badge.center().toPoint());
        // A click on the badge runs only the close callback. The tap callback is not also run.
        QCOMPARE(closes, 1);
        QCOMPARE(taps, 0);
        // (20, 60) lies outside the badge, so this click reaches the tap callback.
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 60));
        QCOMPARE(closes, 1);
        QCOMPARE(taps, 1);
    }

    void httpThumbnailShowsThePictureAndFailureThePlaceholder() {
        QTemporaryDir dir;
        const QString red = dir.filePath(QStringLiteral("red.png"));
        QVERIFY(quovex::test::writePicture(red, Qt::red, {300, 200}));
        quovex::test::LoopbackFileServer server;
        QVERIFY(server.listen());
        server.addFile(QStringLiteral("red.png"), red, "image/png");
        // The image loader is cleared first, so the tile must load the picture over the loopback
        // server during this test.
        ImageLoader::instance().clearForTesting();

        const MediaItem picture = clipItem(QStringLiteral("h"), QStringLiteral("png"),
                                           server.urlFor("red.png").toString());
        ClipContainer tile(picture, false, {}, 160.0);
        tile.show();
        const ClipTileLayout layout = tile.tileLayout();
        // The check polls until over 90% of the thumbnail area is red, since the picture arrives
        // asynchronously.
        QVERIFY(waitUntil([&] {
            return pixelsLike(tile.grab().toImage(), layout.thumbnailArea, Qt::red, 10) >
                   layout.thumbnailArea.width() * layout.thumbnailArea.height() * 0.9;
        }));
        quovex::test::saveScreenshot(&tile, QStringLiteral("tile_http"));

        // A video URL is no picture: a failed video thumbnail shows the
        // play-circle placeholder on the video background.
        const MediaItem video = clipItem(QStringLiteral("v"), QStringLiteral("mp4"),
                                         server.urlFor("clip.mp4").toString());
        // Painting with a given failed state checks the placeholder directly, without loading the
        // video URL.
        ClipThumbnailState failed;
        failed.kind = ClipThumbnailState::Kind::placeholderIcon;
        const QImage painted = paintTile(video, 160, {.size = 160}, failed);
        const ClipTileLayout videoLayout =
            layoutClipTile(video, QRectF(0, 0, 160, 160), {.size = 160}, kDark);
        // The white play-circle icon shows as more than 20 near-white pixels, while a corner three
        // pixels in is exactly the video background.
        QVERIFY(pixelsLike(painted, videoLayout.thumbnailArea, Qt::white, 30) > 20);
        QCOMPARE(painted.pixelColor(videoLayout.thumbnailArea.topLeft().toPoint() + QPoint(3, 3)),
                 QColor::fromRgba(kVideoBackground));
    }

    void localUpperCaseJpegIsDecoded() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SHOT.JPEG"));
        // Lossy JPEG encoding shifts the green, which is why the check below allows a tolerance of
        // 30 rather than 10.
        QVERIFY(quovex::test::writePicture(path, Qt::green, {200, 200}, "JPG"));
        ClipContainer tile(clipItem(QStringLiteral("j"), QStringLiteral("jpeg"), path), false, {},
                           100.0);
        tile.show();
        const ClipTileLayout layout = tile.tileLayout();
        QVERIFY(waitUntil([&] {
            return pixelsLike(tile.grab().toImage(), layout.thumbnailArea, Qt::green, 30) >
                   layout.thumbnailArea.width() * layout.thumbnailArea.height() * 0.9;
        }));
    }

    void missingLocalFileShowsThePlaceholder() {
        const MediaItem item = clipItem(QStringLiteral("m"), QStringLiteral("png"),
                                        QStringLiteral("/nonexistent/quovex/a.png"));
        // A 64 px tile thumbnail is made for a path that does not exist. Its state must end at the
        // placeholder icon rather than stay loading.
        ClipThumbnail thumbnail(item, 64, ClipThumbnail::Purpose::tile);
        QVERIFY(waitUntil(
            [&] { return thumbnail.state().kind == ClipThumbnailState::Kind::placeholderIcon; }));
    }

    void looksRightInBothThemes() {
        QWidget row;
        row.resize(600, 150);
        const QList<MediaItem> items = {
            clipItem(QStringLiteral("a")),
            clipItem(QStringLiteral("b"), QStringLiteral("mp4")),
            clipItem(QStringLiteral("c"), QStringLiteral("png"), std::nullopt, true),
            quovex::test::itemTile(QStringLiteral("Unexpanded item with a long name"), "model"),
            clipItem(QStringLiteral("e"), QStringLiteral("webm")),
        };
        int x = 4;
        for (int i = 0; i < items.size(); ++i) {
            // Tiles 0 to 2 are 130, tile 3 is 90 and tile 4 is 70, covering small and tiny
            // classes. The first passes true as its second argument and the second shows a close
            // badge.
            auto* tile = new ClipContainer(
                items[i], i == 0, {}, i >= 3 ? (i == 3 ? 90.0 : 70.0) : 130.0, i == 1, {}, &row);
            tile->move(x, 4);
            // Tiles sit side by side with 8 px gaps, using each tile's own fixed width.
            x += tile->width() + 8;
        }
        row.setAutoFillBackground(true);
        row.show();
        for (const bool dark : {true, false}) {
            QuovexTheme::apply(dark ? QuovexTheme::darkTheme() : QuovexTheme::lightTheme());
            // Pending events are processed so the theme change reaches the row before the
            // dark-mode check and the screenshot.
            quovex::platform::processPendingEvents();
            QVERIFY(QuovexTheme::isDarkMode(&row) == dark);
            quovex::test::saveScreenshot(
                &row, dark ? QStringLiteral("tiles_dark") : QStringLiteral("tiles_light"));
        }
        // The dark theme is restored at the end, matching the kDark palette the other checks paint
        // with.
        QuovexTheme::apply(QuovexTheme::darkTheme());
    }
};

// The test class is declared in this .cpp file and uses Q_OBJECT, so the generated moc file is
// included below. QTEST_MAIN supplies the main function that runs the slots.
QTEST_MAIN(ClipContainerTest)
#include "test_clip_container.moc"
