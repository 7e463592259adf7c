#pragma once

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <array>

namespace quovex::app {

// The quick filters of the search bar.
enum class MediaFilterType { images, videos, today, week };

inline constexpr std::array<MediaFilterType, 4> mediaFilterTypeValues{
    MediaFilterType::images, MediaFilterType::videos, MediaFilterType::today,
    MediaFilterType::week};

inline size_t qHash(MediaFilterType type, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(type), seed);
}

using MediaFilters = QSet<MediaFilterType>;

// "images", "videos", "today" or "week".
QString mediaFilterTypeName(MediaFilterType type);
// "MediaFilterType." followed by the name.
QString mediaFilterTypeText(MediaFilterType type);

}  // namespace quovex::app
