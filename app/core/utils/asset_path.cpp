/*
 * Finds an asset by checking the executable's folder and up to three folders above it in turn; it
 * returns the first path that exists, else the path beside the executable.
 */
#include "app/core/utils/asset_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quovex::app {

namespace {
constexpr int LEVELS_ABOVE = 3;
}  // namespace

QString assetPath(const QString& relative) {
    QDir dir(QCoreApplication::applicationDirPath());
    const QString beside = dir.filePath(relative);
    for (int level = 0; level <= LEVELS_ABOVE; ++level) {
        const QString candidate = dir.filePath(relative);
        if (QFileInfo::exists(candidate)) {
            return candidate;
        }
        // cdUp fails at the filesystem root, which ends the search early.
        if (!dir.cdUp()) {
            break;
        }
    }
    return beside;
}

}  // namespace quovex::app
