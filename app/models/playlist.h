#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

#include "app/core/utils/date_time.h"
#include "app/core/utils/json_fields.h"
#include "app/models/media_item.h"

namespace quovex::app {

// A named, coloured list of media items kept in the playlists file.
class Playlist {
  public:
    struct Fields {
        QString id;
        QString name;
        int itemCount = 0;
        QColor color;
        std::optional<QString> description;
        std::optional<DateTime> createdAt;
        std::optional<DateTime> updatedAt;
        QList<MediaItem> items;
    };
    // What copyWith changes; an absent value keeps the field.
    struct Changes {
        std::optional<QString> name;
        std::optional<int> itemCount;
        std::optional<QColor> color;
        std::optional<QList<MediaItem>> items;
        // Absent means now.
        std::optional<DateTime> updatedAt;
    };

    explicit Playlist(Fields fields) : f_(std::move(fields)) {}

    const QString& id() const { return f_.id; }
    const QString& name() const { return f_.name; }
    int itemCount() const { return f_.itemCount; }
    const QColor& color() const { return f_.color; }
    const std::optional<QString>& description() const { return f_.description; }
    const std::optional<DateTime>& createdAt() const { return f_.createdAt; }
    const std::optional<DateTime>& updatedAt() const { return f_.updatedAt; }
    const QList<MediaItem>& items() const { return f_.items; }

    // Keeps id, description and createdAt; always sets a new updatedAt.
    Playlist copyWith(Changes changes) const;

    // Every key, in field order, absent values as null.
    json::Json toJson() const;
    // Throws when a required key is missing or of the wrong type, a time does
    // not parse or an item does not decode.
    static Playlist fromJson(const json::Json& object);

  private:
    Fields f_;
};

}  // namespace quovex::app
