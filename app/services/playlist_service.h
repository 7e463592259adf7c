#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/playlist.h"

namespace quovex::app {

// The playlists file, ".quovex/playlists.json" under USERPROFILE, else HOME,
// else the current directory. Reads and writes of the file run one after
// another in the order they were started, away from the UI thread; every
// write replaces the file atomically, and a file that cannot be decoded is
// kept beside it ("playlists.json.corrupt-<time>") before it is replaced.
class PlaylistService {
  public:
    PlaylistService() = delete;

    struct Read {
        QList<Playlist> playlists;
        // Why the file could not be read or decoded; none for a missing file.
        std::optional<QString> error;
    };

    // An empty list when the file is missing or cannot be read or decoded
    // (the latter logged); entries of the list that are not objects are skipped.
    static QCoro::Task<QList<Playlist>> loadPlaylists();
    // The same, with the reason of a failure for the views to show.
    static QCoro::Task<Read> readPlaylists();
    // Replaces the file's content; failures are logged, never raised. True
    // when this save wrote the file (false also when a later save replaced it
    // before it ran).
    static QCoro::Task<bool> savePlaylists(QList<Playlist> playlists);
    // Removes every playlist with that id from the file and saves the rest.
    static QCoro::Task<> deletePlaylist(QString id);
    // A new, empty playlist; the file is not written.
    static Playlist createNewPlaylist(const QString& name, const QColor& color);

    // The playlists of the file's text, in file order; throws for a text that
    // does not decode (the loading step, open to its fuzz target).
    static QList<Playlist> _decodePlaylistsContent(const QByteArray& text);
};

}  // namespace quovex::app
