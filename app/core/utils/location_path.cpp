/*
 * Cuts a URL at its first "?" or "#". The returned view points into location, which must outlive
 * it, and text without "://" is returned whole.
 */
#include "app/core/utils/location_path.h"

#include <algorithm>

namespace quovex::app {

QStringView locationFilePath(const QString& location) {
    if (!location.contains(QLatin1String("://"))) {
        return location;
    }
    const auto end = std::find_if(location.begin(), location.end(),
                                  [](QChar c) { return c == u'?' || c == u'#'; });
    return QStringView(location).left(end - location.begin());
}

}  // namespace quovex::app
