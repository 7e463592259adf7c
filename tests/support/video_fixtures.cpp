/*
 * Generates video fixtures with the ffmpeg command in a temporary directory: a short silent clip,
 * a longer clip with a tone, a text file named like a video, and a path that does not exist. Every
 * frame shows its own number in binary as white vertical bars on black, one bar position per bit,
 * so frameNumberShown() and momentShown() can tell from a decoded picture which frame a player
 * shows. error_ holds the first failure.
 */
#include "tests/support/video_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace quovex::test {
namespace {

using std::chrono::milliseconds;

constexpr int kFfmpegTimeoutMs = 60000;

// One drawbox per bit, shown only on frames whose number has that bit set.
QString barFilter() {
    QStringList boxes;
    for (int bit = 0; bit < VideoFixtures::kBits; ++bit) {
        boxes << QStringLiteral(
                     "drawbox=x=%1*iw/%2:y=0:w=iw/%2+1:h=ih:color=white:t=fill:"
                     "enable='bitand(n\\,%3)'")
                     .arg(bit)
                     .arg(VideoFixtures::kBits)
                     .arg(1 << bit);
    }
    return boxes.join(QLatin1Char(','));
}

}  // namespace

VideoFixtures::VideoFixtures() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return;
    }
    // Stops at the first clip that fails, leaving error_ as makeClip set it.
    if (!makeClip(shortClip_, QStringLiteral("short.mp4"), QSize(320, 240), 2.5, false) ||
        !makeClip(longClip_, QStringLiteral("long.mp4"), QSize(480, 270), 12.0, true)) {
        return;
    }
    notAVideo_ = dir_.filePath(QStringLiteral("not_a_video.mp4"));
    QFile text(notAVideo_);
    if (!text.open(QIODevice::WriteOnly) ||
        text.write(QByteArray("This is plain text, not a video.\n").repeated(200)) < 0) {
        error_ = QStringLiteral("cannot write ") + notAVideo_;
    }
}

QString VideoFixtures::missingPath() const {
    // The "missing" subdirectory is never created, so this path cannot open.
    return dir_.filePath(QStringLiteral("missing/nothing_here.mp4"));
}

bool VideoFixtures::makeClip(VideoClip& clip, const QString& name, QSize size, double seconds,
                             bool tone) {
    // The clip's fields are set before ffmpeg runs, so they are filled even when it fails.
    clip = {dir_.filePath(name), size, milliseconds(qRound64(seconds * 1000))};
    const QString length = QString::number(seconds);
    QStringList args{QStringLiteral("-v"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(kFramesPerSecond)
                         .arg(length)};
    if (tone) {
        // The tone is as long as the video; -shortest ends the output with the shorter stream.
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=f=440:d=") + length << QStringLiteral("-c:a")
             << QStringLiteral("aac") << QStringLiteral("-shortest");
    }
    // A keyframe every kFramesPerSecond frames keeps each seek within a second of a keyframe, and
    // +faststart puts the index at the front so a player reading over HTTP can start without
    // fetching the end.
    args << QStringLiteral("-vf") << barFilter() << QStringLiteral("-c:v")
         << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
         << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-g")
         << QString::number(kFramesPerSecond) << QStringLiteral("-movflags")
         << QStringLiteral("+faststart") << clip.path;
    QProcess ffmpeg;
    // Merged channels put ffmpeg's error text into readAll() for the failure message.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(kFfmpegTimeoutMs) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        error_ = QStringLiteral("ffmpeg failed for %1: %2")
                     .arg(name, QString::fromLocal8Bit(ffmpeg.readAll()) + ffmpeg.errorString());
        return false;
    }
    return true;
}

int VideoFixtures::frameNumberShown(const QImage& image) {
    if (image.isNull()) {
        return -1;
    }
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // Samples the middle row at the centre of each bar column.
        const int x = int((bit + 0.5) * image.width() / kBits);
        const int gray = qGray(image.pixel(x, image.height() / 2));
        // Above 200 is a lit bar and 55 or below a dark one; a grey in between means the picture
        // carries no readable number, so the result is -1.
        if (gray > 200) {
            number |= 1 << bit;
        } else if (gray > 55) {
            return -1;
        }
    }
    return number;
}

milliseconds VideoFixtures::momentShown(const QImage& image) {
    const int frame = frameNumberShown(image);
    // Integer division gives the frame's start time rounded down to whole milliseconds.
    return frame < 0 ? milliseconds(-1) : milliseconds(frame * 1000 / kFramesPerSecond);
}

}  // namespace quovex::test
