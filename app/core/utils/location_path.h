#pragma once

#include <QString>
#include <QStringView>

namespace quovex::app {

// The part of a media location that names its file: a URL without its query
// and fragment ("https://host/img.png?big160" gives ".../img.png"), any other
// location whole.
QStringView locationFilePath(const QString& location);

}  // namespace quovex::app
