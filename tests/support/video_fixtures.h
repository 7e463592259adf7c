#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <chrono>

namespace quovex::test {

struct VideoClip {
    QString path;
    QSize size;
    std::chrono::milliseconds duration;
};

// Real video files made with ffmpeg in a temporary directory. Every frame
// shows its own frame number as nine vertical bars (least significant bit on
// the left, white for 1, black for 0), so a test can tell which moment a
// picture comes from.
class VideoFixtures {
  public:
    static constexpr int kFramesPerSecond = 25;
    static constexpr int kBits = 9;

    VideoFixtures();

    // False when ffmpeg failed; error() says why.
    bool isValid() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    QString directory() const { return dir_.path(); }

    // 2.5 s, 320 x 240, no sound.
    const VideoClip& shortClip() const { return shortClip_; }
    // 12 s, 480 x 270, with a tone.
    const VideoClip& longClip() const { return longClip_; }
    // A text file with a video's name.
    QString notAVideo() const { return notAVideo_; }
    // A path inside the directory where no file is.
    QString missingPath() const;

    // The frame number drawn in `image` (any scale), or -1 when it shows none.
    static int frameNumberShown(const QImage& image);
    // The moment of that frame, or -1 ms.
    static std::chrono::milliseconds momentShown(const QImage& image);

  private:
    bool makeClip(VideoClip& clip, const QString& name, QSize size, double seconds, bool tone);

    QTemporaryDir dir_;
    QString error_;
    VideoClip shortClip_;
    VideoClip longClip_;
    QString notAVideo_;
};

}  // namespace quovex::test
