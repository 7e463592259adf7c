// Drag payloads and drag images of grid tiles and playlist clips.
#include <QMimeData>
#include <QTest>

#include "app/core/utils/json_fields.h"
#include "app/views/grid/clip_drag.h"
#include "tests/app/views/clip_fixtures.h"

using namespace quovex::app;
using quovex::test::clipItem;

class ClipDragTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row pairs a device pixel ratio with the decode size expected for a grid tile's drag
    // image. Ratios 1 and 1.5 both give 128, so the size moves in steps rather than following the
    // ratio. 0.5 is raised to the 64 floor and 10 is lowered to the 768 cap.
    void gridDecodeSizes_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("decode");
        QTest::newRow("1") << 1.0 << 128;
        QTest::newRow("1.5") << 1.5 << 128;
        QTest::newRow("2") << 2.0 << 192;
        QTest::newRow("3") << 3.0 << 320;
        QTest::newRow("0.5 floors at 64") << 0.5 << 64;
        QTest::newRow("10 caps at 768") << 10.0 << 768;
    }
    void gridDecodeSizes() {
        QFETCH(double, ratio);
        QFETCH(int, decode);
        QCOMPARE(gridDragDecodeSize(ratio), decode);
    }

    // The rows fit size times ratio, bounded on both sides. 100 × 1.5 = 150 is kept as it is, with
    // no stepping. 40 × 1 = 40 is raised to the 64 floor, and 400 × 2 = 800 is lowered to the 768
    // cap.
    void playlistDecodeSizes_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("decode");
        QTest::newRow("no step") << 100.0 << 1.5 << 150;
        QTest::newRow("floor") << 40.0 << 1.0 << 64;
        QTest::newRow("cap") << 400.0 << 2.0 << 768;
    }
    void playlistDecodeSizes() {
        QFETCH(double, size);
        QFETCH(double, ratio);
        QFETCH(int, decode);
        QCOMPARE(playlistDragDecodeSize(size, ratio), decode);
    }

    // Two clips are encoded and read back in their order, with both the id and the type surviving
    // the trip. The same payload must not also pass as a playlist index.
    void mediaItemsRoundTrip() {
        const QList<MediaItem> items = {clipItem(QStringLiteral("a")),
                                        clipItem(QStringLiteral("b"), QStringLiteral("mp4"))};
        // The caller owns the returned QMimeData, so unique_ptr frees it at scope end.
        std::unique_ptr<QMimeData> data(mediaItemsMimeData(items));
        QVERIFY(data->hasFormat(QString::fromLatin1(kMediaItemsMimeType)));
        const std::optional<QList<MediaItem>> back = mediaItemsFromMimeData(data.get());
        QVERIFY(back);
        QCOMPARE(back->size(), 2);
        QCOMPARE(back->at(0).id(), QStringLiteral("a"));
        QCOMPARE(back->at(1).type(), QStringLiteral("mp4"));
        QVERIFY(!playlistIndexFromMimeData(data.get()));
    }

    // Each row is stored under the media-items MIME type and must decode to nullopt. The rows
    // cover malformed JSON, an object where a list is expected, an entry with no fields, invalid
    // UTF-8, and 200000 nested brackets far past any depth limit.
    void badPayloadsDecodeToNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("[{");
        QTest::newRow("not a list") << QByteArray("{\"id\":\"a\"}");
        QTest::newRow("entry without fields") << QByteArray("[{}]");
        QTest::newRow("bad UTF-8") << QByteArray("[\"\xff\xfe\"]");
        QTest::newRow("deep nesting") << QByteArray(200000, '[') + QByteArray(200000, ']');
    }
    void badPayloadsDecodeToNothing() {
        QFETCH(QByteArray, bytes);
        QMimeData data;
        data.setData(QString::fromLatin1(kMediaItemsMimeType), bytes);
        QVERIFY(!mediaItemsFromMimeData(&data));
    }

    // A clip nested a little deeper than ours still decodes; past the limit
    // it is refused, however valid the rest.
    void payloadDepthLimit_data() {
        QTest::addColumn<int>("extraLevels");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("a few levels more") << 3 << true;
        QTest::newRow("past the limit") << 8 << false;
    }
    // Gives a valid clip entry an "extra" field nested extraLevels deep. The rows place the depth
    // limit somewhere between 3 and 8 added levels.
    void payloadDepthLimit() {
        QFETCH(int, extraLevels);
        QFETCH(bool, decodes);
        json::Json nested = 1;
        // Wraps the integer 1 in a one-element array once per level; with 3 levels the result is
        // [[[1]]].
        for (int i = 0; i < extraLevels; ++i) {
            nested = json::Json::array({nested});
        }
        json::Json entry = clipItem(QStringLiteral("a")).toJson();
        entry["extra"] = nested;
        QMimeData data;
        data.setData(QString::fromLatin1(kMediaItemsMimeType),
                     QByteArray::fromStdString(json::Json::array({entry}).dump()));
        QCOMPARE(mediaItemsFromMimeData(&data).has_value(), decodes);
    }

    // Index 7 survives the round trip, and an index payload is not readable as a media-item list.
    void playlistIndexRoundTrip() {
        std::unique_ptr<QMimeData> data(playlistIndexMimeData(7));
        QCOMPARE(playlistIndexFromMimeData(data.get()), std::optional<int>(7));
        QVERIFY(!mediaItemsFromMimeData(data.get()));
    }

    void dragImageShowsTheCountOnlyAboveOne_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("badge");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("three") << 3 << true;
    }
    // With a badge, the box starts 11 rows down so the badge can overlap its top-right corner. The
    // pixel at x = 100 then shows the image is wider than the 100-pixel box. Without a badge the
    // image is exactly the box.
    void dragImageShowsTheCountOnlyAboveOne() {
        QFETCH(int, count);
        QFETCH(bool, badge);
        const MediaItem item = clipItem(QStringLiteral("a"));
        const QImage image = clipDragImage(item, 100, count, {}, 1).toImage();
        // The box with its accent border; the badge sits over the top-right corner.
        const QColor accent = QColor::fromRgba(kAccentColor);
        const int top = badge ? 11 : 0;
        // The top edge at mid-width carries the accent border, and a point 10 pixels inside shows
        // the item's thumb color.
        QCOMPARE(image.pixelColor(50, top).rgb(), accent.rgb());
        QCOMPARE(image.pixelColor(10, top + 10).rgb(), item.thumbColor().rgb());
        if (badge) {
            QCOMPARE(image.pixelColor(92, 11).rgb(), accent.rgb());
            QCOMPARE(image.pixelColor(100, 2).rgb(), accent.rgb());
        } else {
            QCOMPARE(image.size(), QSize(100, 100));
        }
    }

    // Above the box, only the badge is drawn: every white pixel of its
    // digits must lie on the badge's accent.
    void theCountFitsItsBadge_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("two digits") << 42;
        QTest::newRow("a drop of thousands") << 10157;
    }
    // Scans the 11 rows above the box, where only the badge is drawn. It takes the horizontal span
    // of the opaque accent pixels and the span of the near-white digit pixels. The digits must lie
    // strictly inside the accent, even for five digits like 10157.
    void theCountFitsItsBadge() {
        QFETCH(int, count);
        const QImage image = clipDragImage(clipItem(QStringLiteral("a")), 100, count, {}, 1)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        const QColor accent = QColor::fromRgba(kAccentColor);
        // Both spans start empty (left at width, right at -1), so the first hit sets them;
        // whiteRight staying -1 means no digit was drawn.
        int accentLeft = image.width();
        int accentRight = -1;
        int whiteLeft = image.width();
        int whiteRight = -1;
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Skips anti-aliased edge pixels so that blended colors count as neither accent
                // nor white.
                if (c.alpha() < 250) {
                    continue;
                }
                if (c.rgb() == accent.rgb()) {
                    accentLeft = std::min(accentLeft, x);
                    accentRight = std::max(accentRight, x);
                } else if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                    whiteLeft = std::min(whiteLeft, x);
                    whiteRight = std::max(whiteRight, x);
                }
            }
        }
        QVERIFY(whiteRight >= 0);
        QVERIFY2(whiteLeft > accentLeft && whiteRight < accentRight,
                 qPrintable(QString("digits %1-%2, badge %3-%4")
                                .arg(whiteLeft)
                                .arg(whiteRight)
                                .arg(accentLeft)
                                .arg(accentRight)));
        QVERIFY(accentRight < image.width());
    }
};

QTEST_MAIN(ClipDragTest)
#include "test_clip_drag.moc"
