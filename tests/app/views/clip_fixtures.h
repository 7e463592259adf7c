/*
 * Builds MediaItem tiles for view tests and writes solid-colour picture files for them. clipItem
 * makes an expanded artifact tile with a revision, an optional thumbnail path and a deprecated
 * flag. itemTile makes a listing tile of type "item" with no revision, whose id is its qref. Both
 * stamp the current time and take their colour from tileColorForId.
 */
#pragma once

#include <QImage>
#include <QString>

#include <optional>

#include "app/models/media_item.h"

namespace quovex::test {

// A grid tile of an artifact, with the fields the views read.
inline app::MediaItem clipItem(const QString& id, const QString& type = QStringLiteral("png"),
                               std::optional<QString> thumbnailPath = std::nullopt,
                               bool deprecated = false,
                               const QString& revision = QStringLiteral("v1"),
                               const QString& kind = QStringLiteral("image")) {
    // The name is "Clip " plus the id. The qref always ends in ".image" whatever kind is passed,
    // and location is empty when there is no thumbnail.
    return app::MediaItem({
        .id = id,
        .name = QStringLiteral("Clip ") + id,
        .artifactName = id,
        .type = type,
        .kind = kind,
        .revision = revision,
        .author = QStringLiteral("ada"),
        .date = app::DateTime::now(),
        .thumbColor = app::tileColorForId(id, false),
        .thumbnailPath = thumbnailPath,
        .qref = QStringLiteral("qref://p/s/") + id + QStringLiteral(".image"),
        .location = thumbnailPath.value_or(QString()),
        .deprecated = deprecated,
        .metadata = app::ItemMetadata(),
    });
}

// A listing tile of an item not expanded yet.
inline app::MediaItem itemTile(const QString& name, const QString& kind = QStringLiteral("image")) {
    const QString qref = QStringLiteral("qref://p/s/") + name + QLatin1Char('.') + kind;
    return app::MediaItem({
        .id = qref,
        .name = name,
        .artifactName = name,
        .type = QStringLiteral("item"),
        .kind = kind,
        .revision = QString(),
        .author = QStringLiteral("ada"),
        .date = app::DateTime::now(),
        .thumbColor = app::tileColorForId(qref, false),
        .qref = qref,
        .location = QString(),
        .metadata = app::ItemMetadata(),
    });
}

// A picture of one colour, written as `path` in the format its extension names.
inline bool writePicture(const QString& path, QColor colour, QSize size = {64, 48},
                         const char* format = nullptr) {
    // RGB32 has no alpha, so a translucent colour is stored opaque. With a null format, save picks
    // the format from the path's extension and returns false when writing fails.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, format);
}

}  // namespace quovex::test
