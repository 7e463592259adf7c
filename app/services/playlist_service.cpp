#include "app/services/playlist_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/json/json_parse.h"
#include "platform/log/debug_log.h"

namespace quovex::app {

using json::Json;
using platform::debugLog;
using platform::removeStaleTemporaryFiles;

namespace {

constexpr int kDocumentVersion = 1;

QString _quovexDir() {
    for (const char* name : {"USERPROFILE", "HOME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            return QDir(value).filePath(QStringLiteral(".quovex"));
        }
    }
    return QDir(QStringLiteral(".")).filePath(QStringLiteral(".quovex"));
}

QString _playlistsPath(const QString& quovexDir) {
    return QDir(quovexDir).filePath(QStringLiteral("playlists.json"));
}

void _ensureDirectoryExists(const QString& quovexDir) {
    if (!QDir().mkpath(quovexDir)) {
        throw std::runtime_error("cannot create the directory " + quovexDir.toStdString());
    }
}

std::string encodeDocument(const QList<Playlist>& playlists, const DateTime& savedAt) {
    Json list = Json::array();
    for (const Playlist& playlist : playlists) {
        list.push_back(playlist.toJson());
    }
    Json document = Json::object();
    document["version"] = kDocumentVersion;
    document["savedAt"] = json::dateTimeValue(savedAt);
    document["playlists"] = std::move(list);
    return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Saves that a later save replaces before anything reads the file are skipped.
// Tickets are drawn on the calling thread when an operation starts, in order.
struct FileOrder {
    std::atomic<quint64> lastTicket{0};
    std::atomic<quint64> lastSave{0};
    std::atomic<quint64> lastOther{0};
};

struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path) {
    const QFileInfo info(path);
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

struct FileRead {
    bool exists = false;
    QByteArray bytes;
    QString error;
    FileStamp stamp;  // taken before reading
};

FileRead readWholeFile(const QString& path) {
    removeStaleTemporaryFiles(path);
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    const FileStamp stamp = stampOf(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {true, {}, file.errorString(), stamp};
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {true, {}, file.errorString(), stamp};
    }
    return {true, std::move(bytes), {}, stamp};
}

// The file as this run last wrote or decoded it, so that a save need not
// decode it again before replacing it. Touched on the file thread only; a
// stale entry only costs a decode.
struct KnownGoodFile {
    QString path;
    FileStamp stamp;
};

// All reads and writes of the file run on one worker thread, one at a time in
// the order they were started, so that a read sees every write started before
// it and the last write started is the one that stays. The pool is the last
// member: at exit it waits for pending writes before the rest goes away.
struct FileWorker {
    FileOrder order;
    KnownGoodFile knownGood;
    QThreadPool pool;
    FileWorker() { pool.setMaxThreadCount(1); }
};

FileWorker& fileWorker() {
    static FileWorker worker;
    return worker;
}

QThreadPool* fileThread() {
    return &fileWorker().pool;
}

FileOrder& fileOrder() {
    return fileWorker().order;
}

KnownGoodFile& knownGood() {
    return fileWorker().knownGood;
}

quint64 startSave() {
    const quint64 ticket = ++fileOrder().lastTicket;
    fileOrder().lastSave = ticket;
    return ticket;
}

void startOther() {
    fileOrder().lastOther = ++fileOrder().lastTicket;
}

bool isReplacedSave(quint64 ticket) {
    return fileOrder().lastSave > ticket && fileOrder().lastOther < ticket;
}

struct Decoded {
    QList<Playlist> playlists;
    QString error;  // empty when the file decoded
};

// Runs on the file thread. A missing file is no playlists and no error.
Decoded decodeRead(const QString& path, const FileRead& read) {
    if (!read.exists) {
        return {};
    }
    if (!read.error.isEmpty()) {
        return {{}, read.error};
    }
    try {
        Decoded decoded{PlaylistService::_decodePlaylistsContent(read.bytes), {}};
        knownGood() = {path, read.stamp};
        return decoded;
    } catch (const std::exception& e) {
        return {{}, QString::fromUtf8(e.what())};
    }
}

QString asidePath(const QString& path) {
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n) {
        candidate = base + u'-' + QString::number(n);
    }
    return candidate;
}

// A file that cannot be read or decoded would be lost by the next write, so
// it is renamed first; without that the write does not happen.
void keepUndecodableFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return;
    }
    if (knownGood().path == path && knownGood().stamp == stampOf(path)) {
        return;
    }
    if (decodeRead(path, readWholeFile(path)).error.isEmpty()) {
        return;
    }
    const QString aside = asidePath(path);
    if (!QFile::rename(path, aside)) {
        throw std::runtime_error("cannot move the unreadable file " + path.toStdString() +
                                 " aside, so it was not replaced");
    }
    debugLog(QStringLiteral("The playlists file could not be decoded and was kept as ") + aside);
}

void writeDocument(const QString& quovexDir, const QString& path, const QByteArray& content) {
    _ensureDirectoryExists(quovexDir);
    removeStaleTemporaryFiles(path);
    keepUndecodableFile(path);
    platform::writeFileAtomically(path, content);
    knownGood() = {path, stampOf(path)};
}

bool saveOnFileThread(const QString& quovexDir, const QString& path,
                      const QList<Playlist>& playlists, const DateTime& savedAt) {
    try {
        // Written from the encoder's own buffer: a 10,000-tile list is megabytes.
        const std::string text = encodeDocument(playlists, savedAt);
        writeDocument(quovexDir, path,
                      QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        return true;
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("Error saving playlists: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void logLoadError(const QString& error) {
    debugLog(QStringLiteral("Error loading playlists: ") + error);
}

}  // namespace

QCoro::Task<QList<Playlist>> PlaylistService::loadPlaylists() {
    Read read = co_await readPlaylists();
    co_return std::move(read.playlists);
}

QCoro::Task<PlaylistService::Read> PlaylistService::readPlaylists() {
    const QString path = _playlistsPath(_quovexDir());
    startOther();
    // Futures are named locals: g++ 12 destroys lambda temporaries inside a
    // co_await expression twice.
    QFuture<FileRead> reading =
        QtConcurrent::run(fileThread(), [path] { return readWholeFile(path); });
    const FileRead read = co_await reading;
    if (!read.exists) {
        co_return Read{};
    }
    if (!read.error.isEmpty()) {
        logLoadError(read.error);
        co_return Read{{}, read.error};
    }
    // A large file must not hold up the window's start: decoding waits a turn
    // and runs on the file thread.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    QFuture<Decoded> decoding =
        QtConcurrent::run(fileThread(), [path, read] { return decodeRead(path, read); });
    const Decoded decoded = co_await decoding;
    if (!decoded.error.isEmpty()) {
        // The decoder's own words stay in the log line.
        logLoadError(decoded.error);
        co_return Read{{},
                       QStringLiteral("Its content is not in the form this application writes.")};
    }
    co_return Read{decoded.playlists, std::nullopt};
}

QCoro::Task<bool> PlaylistService::savePlaylists(QList<Playlist> playlists) {
    const QString dir = _quovexDir();
    const QString path = _playlistsPath(dir);
    const DateTime savedAt = DateTime::now();
    const quint64 ticket = startSave();
    QFuture<bool> saving = QtConcurrent::run(fileThread(), [dir, path, playlists, savedAt, ticket] {
        return !isReplacedSave(ticket) && saveOnFileThread(dir, path, playlists, savedAt);
    });
    co_return co_await saving;
}

QCoro::Task<> PlaylistService::deletePlaylist(QString id) {
    const QString dir = _quovexDir();
    const QString path = _playlistsPath(dir);
    startOther();
    // Read, filter and write in one step on the file thread, so that no other
    // save can land between the read and the write.
    QFuture<void> deleting = QtConcurrent::run(fileThread(), [dir, path, id] {
        Decoded decoded = decodeRead(path, readWholeFile(path));
        if (!decoded.error.isEmpty()) {
            logLoadError(decoded.error);
        }
        decoded.playlists.removeIf([&id](const Playlist& p) { return p.id() == id; });
        saveOnFileThread(dir, path, decoded.playlists, DateTime::now());
    });
    co_await deleting;
}

QList<Playlist> PlaylistService::_decodePlaylistsContent(const QByteArray& text) {
    const Json document = platform::parseJson<Json>(platform::bytesOf(text));
    json::requireObject(document, "the playlists file");
    const Json* list = json::member(document, "playlists");
    if (!list) {
        return {};
    }
    if (!list->is_array()) {
        throw json::JsonFormatError("\"playlists\" must be an array");
    }
    QList<Playlist> playlists;
    for (const Json& element : *list) {
        if (element.is_object()) {
            playlists.append(Playlist::fromJson(element));
        }
    }
    return playlists;
}

Playlist PlaylistService::createNewPlaylist(const QString& name, const QColor& color) {
    const DateTime now = DateTime::now();
    return Playlist(Playlist::Fields{
        .id = QStringLiteral("playlist_") + QString::number(now.millisecondsSinceEpoch()),
        .name = name,
        .itemCount = 0,
        .color = color,
        .description = std::nullopt,
        .createdAt = now,
        .updatedAt = now,
        .items = {},
    });
}

}  // namespace quovex::app
