#pragma once

#include <QString>

namespace quovex::app {

// Turns a media location into what the video layer opens: URLs and POSIX
// paths stay as they are, Windows drive and UNC paths become file URLs.
// Throws std::invalid_argument for a Windows path that cannot be a file URL.
QString normalizeMediaSource(const QString& source);

}  // namespace quovex::app
