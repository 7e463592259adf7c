/*
 * Gives each quick filter of the search bar its bare name, and a text form that prefixes the name
 * with "MediaFilterType.".
 */
#include "app/models/media_filter_type.h"

namespace quovex::app {

QString mediaFilterTypeName(MediaFilterType type) {
    switch (type) {
        case MediaFilterType::images:
            return QStringLiteral("images");
        case MediaFilterType::videos:
            return QStringLiteral("videos");
        case MediaFilterType::today:
            return QStringLiteral("today");
        case MediaFilterType::week:
            return QStringLiteral("week");
    }
    // Reached only for a value outside the four enumerators, such as a cast integer, which is
    // named "images".
    return QStringLiteral("images");
}

QString mediaFilterTypeText(MediaFilterType type) {
    return QStringLiteral("MediaFilterType.") + mediaFilterTypeName(type);
}

}  // namespace quovex::app
