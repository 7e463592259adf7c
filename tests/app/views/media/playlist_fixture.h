/*
 * Builds playlist test data and a window that hosts the playlist views over a ViewFixture's
 * container. One PlaylistWindow constructor saves the given playlists through PlaylistService
 * before anything reads them. The other writes raw bytes straight into the playlists file under
 * the fixture's home. Both then call start, which waits for the browser notifier's first flush and
 * lays the source widget at the top of a vertical layout. Views added later stack below it. settle
 * and file let a test wait for writes and then inspect the JSON on disk.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QVBoxLayout>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "app/models/playlist.h"
#include "app/providers/browser_provider.h"
#include "app/services/playlist_service.h"
#include "platform/async/event_loop.h"
#include "tests/app/views/clip_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/view_fixture.h"

namespace quovex::test {

// Keeps the order of ids and builds each item with clipItem.
inline QList<app::MediaItem> clipItems(const QStringList& ids) {
    QList<app::MediaItem> items;
    items.reserve(ids.size());
    for (const QString& id : ids) {
        items.append(clipItem(id));
    }
    return items;
}

inline QStringList idsOf(const QList<app::MediaItem>& items) {
    QStringList ids;
    for (const app::MediaItem& item : items) {
        ids.append(item.id());
    }
    return ids;
}

// The designated initialisers run in order, so itemCount is taken from items before they are moved
// into the fields. The count therefore always matches the list given.
inline app::Playlist makePlaylist(const QString& id, const QString& name,
                                  QList<app::MediaItem> items = {}, QRgb color = 0xFF6B4EFF) {
    return app::Playlist(app::Playlist::Fields{.id = id,
                                               .name = name,
                                               .itemCount = int(items.size()),
                                               .color = QColor::fromRgba(color),
                                               .createdAt = app::DateTime::local(2024, 5, 1),
                                               .updatedAt = app::DateTime::local(2024, 5, 2),
                                               .items = std::move(items)});
}

// A window for the playlist views: their state over a temporary home whose
// playlists file holds `playlists`, and a widget standing for the grid, where
// this window's drags start.
class PlaylistWindow {
  public:
    explicit PlaylistWindow(const QList<app::Playlist>& playlists = {}) {
        // An empty list skips the save, so this constructor writes no playlists file.
        if (!playlists.isEmpty()) {
            awaitTask(app::PlaylistService::savePlaylists(playlists));
        }
        start();
    }
    // Over a playlists file holding `content` as it is.
    explicit PlaylistWindow(const QByteArray& content) {
        // The directory has to exist before QFile can create the file in it. A failed open is
        // ignored and the window still starts.
        QDir().mkpath(fixture.path(QStringLiteral(".quovex")));
        QFile file(fixture.path(QStringLiteral(".quovex/playlists.json")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
        }
        file.close();
        start();
    }

  private:
    void start() {
        // The notifier reads the file when it is first used.
        awaitTask(notifier().flush());
        // The layout is owned by window, and source is its first widget at a fixed 40 pixel
        // height. Views from add sit beneath it with no margin or spacing.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        source->setFixedHeight(40);
        layout->addWidget(source);
    }

  public:
    app::BrowserNotifier& notifier() {
        return fixture.container().read(app::browserProvider.notifier());
    }
    app::BrowserState state() { return fixture.container().read(app::browserProvider); }
    platform::state::ProviderContainer& container() { return fixture.container(); }

    // The cast holds because start installed a QVBoxLayout, so call add only after construction.
    void add(QWidget* view, int stretch = 1) {
        static_cast<QVBoxLayout*>(window.layout())->addWidget(view, stretch);
    }
    void show(QSize size) {
        window.resize(size);
        window.show();
        settle();
    }
    // Writes done and the views updated.
    void settle() {
        // The flush lets pending writes complete first. Two event passes follow so that work
        // queued while the first pass runs also gets a turn.
        awaitTask(notifier().flush());
        platform::processPendingEvents();
        platform::processPendingEvents();
    }

    // The playlists file as it is now.
    nlohmann::ordered_json file() const {
        // A missing or unreadable file gives a JSON null rather than an error, while malformed
        // content makes parse throw.
        QFile f(fixture.path(QStringLiteral(".quovex/playlists.json")));
        if (!f.open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        return nlohmann::ordered_json::parse(f.readAll().toStdString());
    }
    // The ids of the items of the playlist with `id` in the file.
    QStringList fileItemIds(const QString& id) const {
        QStringList ids;
        const nlohmann::ordered_json document = file();
        // A null or non-object document yields no ids.
        if (!document.is_object()) {
            return ids;
        }
        // Every playlist whose id matches adds its items, so duplicate ids in the file would
        // contribute the items of each, in file order.
        for (const auto& playlist : document["playlists"]) {
            if (playlist["id"] == id.toStdString()) {
                for (const auto& item : playlist["items"]) {
                    ids.append(QString::fromStdString(item["id"].get<std::string>()));
                }
            }
        }
        return ids;
    }

    // Declared before window, so it is built first and destroyed last.
    ViewFixture fixture;
    QWidget window;
    // Parented to window, which deletes it. This relies on window being declared above it.
    QWidget* source = new QWidget(&window);
};

}  // namespace quovex::test
