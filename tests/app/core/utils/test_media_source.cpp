/*
 * Specifies normalizeMediaSource: it trims whitespace, leaves URLs, POSIX and relative paths as
 * they are, and turns Windows drive, UNC and long-path-prefixed paths into file URLs with
 * percent-encoded UTF-8. Windows paths holding characters no file name may contain, or a malformed
 * long-path prefix, make it throw std::invalid_argument.
 */
#include <QtTest>

#include <stdexcept>

#include "app/core/utils/media_source.h"

using quovex::app::normalizeMediaSource;

class MediaSourceTest : public QObject {
    Q_OBJECT
  private slots:
    void normalizesSources_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "  \t "
                               << "";
        // Trimming removes tabs and newlines too, not only spaces.
        QTest::newRow("spaces around a url") << "  https://cdn.example/a.mp4 \n"
                                             << "https://cdn.example/a.mp4";
        // A scheme is recognised in any case and kept as written; nothing is lower-cased.
        QTest::newRow("capital HTTP") << "HTTP://Host/A.mp4"
                                      << "HTTP://Host/A.mp4";
        QTest::newRow("file url") << "file:///C:/v/a.mp4"
                                  << "file:///C:/v/a.mp4";
        QTest::newRow("other scheme") << "rtsp://cam.local:554/live"
                                      << "rtsp://cam.local:554/live";
        QTest::newRow("posix path") << "/home/me/clips/a b.mp4"
                                    << "/home/me/clips/a b.mp4";
        QTest::newRow("spaces around a posix path") << "  /tmp/a.mp4  "
                                                    << "/tmp/a.mp4";
        // A backslash path with no drive is left untouched.
        QTest::newRow("relative path") << "clips\\a.mp4"
                                       << "clips\\a.mp4";
        QTest::newRow("drive path") << "C:\\media\\a b.mp4"
                                    << "file:///C:/media/a%20b.mp4";
        QTest::newRow("drive path with slashes") << "C:/v/a.mp4"
                                                 << "file:///C:/v/a.mp4";
        QTest::newRow("drive and two slashes looks like a scheme") << "C://v/a.mp4"
                                                                   << "C://v/a.mp4";
        QTest::newRow("lower-case drive") << "d:\\x.mov"
                                          << "file:///d:/x.mov";
        QTest::newRow("drive root") << "C:\\"
                                    << "file:///C:/";
        // The UNC host is lower-cased and becomes the URL's authority; the rest keeps its case.
        QTest::newRow("unc path") << "\\\\Server\\share\\clip.mov"
                                  << "file://server/share/clip.mov";
        QTest::newRow("unc host only") << "\\\\Server"
                                       << "file://server/";
        QTest::newRow("long-path prefix") << "\\\\?\\C:\\v\\a.mp4"
                                          << "file:///C:/v/a.mp4";
        QTest::newRow("long-path unc") << "\\\\?\\UNC\\Server\\share\\a.mp4"
                                       << "file://server/share/a.mp4";
        // These punctuation marks are kept, while %, #, brackets, braces, caret and backtick are
        // encoded; % itself becomes %25, so decoding gives the original path back.
        QTest::newRow("kept and encoded characters")
            << "C:\\a!$&'()+,;=@~_-.\\%#[]{}^`"
            << "file:///C:/a!$&'()+,;=@~_-./%25%23%5B%5D%7B%7D%5E%60";
        // Each non-ASCII character is encoded byte by byte from its UTF-8 form: é takes two bytes,
        // the cat emoji four.
        QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("C:\\Vidéos\\猫🐈.mp4")
                                            << "file:///C:/Vid%C3%A9os/%E7%8C%AB%F0%9F%90%88.mp4";
        // Control characters are encoded too: a tab becomes %09.
        QTest::newRow("control character is encoded") << "C:\\a\tb.mp4"
                                                      << "file:///C:/a%09b.mp4";
    }
    void normalizesSources() {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QCOMPARE(normalizeMediaSource(source), expected);
    }

    void refusesWindowsPathsThatCannotBeFileUrls_data() {
        QTest::addColumn<QString>("source");
        // Each of these seven characters is tried in a drive path and in a UNC path, giving
        // fourteen rows.
        for (const char* bad : {"\"", "*", ":", "<", ">", "?", "|"}) {
            QTest::addRow("drive path with %s", bad)
                << QStringLiteral("C:\\dir\\a%1b.mp4").arg(QLatin1String(bad));
            QTest::addRow("unc path with %s", bad)
                << QStringLiteral("\\\\host\\share\\a%1b.mp4").arg(QLatin1String(bad));
        }
        // After the long-path prefix a forward slash is refused rather than read as a separator.
        QTest::newRow("slash after the long-path prefix") << "\\\\?\\C:\\dir/a.mp4";
        QTest::newRow("long-path prefix without drive") << "\\\\?\\relative\\a.mp4";
        // The drive after the prefix must be a letter.
        QTest::newRow("long-path prefix with a digit drive") << "\\\\?\\1:\\a.mp4";
        QTest::newRow("long-path prefix alone") << "\\\\?\\";
    }
    void refusesWindowsPathsThatCannotBeFileUrls() {
        QFETCH(QString, source);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, normalizeMediaSource(source));
    }
};

QTEST_GUILESS_MAIN(MediaSourceTest)
#include "test_media_source.moc"
