/*
 * Keeps typed preferences as one ordered JSON object in memory and mirrors it to a file. open
 * reads the file on a background thread and parses it; anything other than a JSON object counts as
 * damaged. The getters then answer straight from values_. Each setter or remove changes values_ at
 * once, then persist serialises the whole object and queues writeFile on the single-thread writer_
 * pool. writeFile first copies a damaged file aside once, then replaces the file atomically. Apart
 * from its arguments, the shared keepDamagedFile_ flag is the only state the writer thread
 * touches.
 */
#include "platform/prefs/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

#include "platform/async/background_worker.h"
#include "platform/files/atomic_file.h"
#include "platform/json/json_parse.h"

namespace quovex::platform {

namespace {

using Json = nlohmann::ordered_json;

const char* const DAMAGED_SUFFIX = ".corrupt";

struct FileContents {
    bool exists = false;
    QByteArray bytes;
};

// A missing file gives exists == false, which open treats as an empty store. An existing file that
// cannot be opened throws PreferenceFileError.
FileContents readFile(const QString& path) {
    removeStaleTemporaryFiles(path);
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw PreferenceFileError(QStringLiteral("Cannot read the preferences file %1: %2")
                                      .arg(path, file.errorString())
                                      .toStdString());
    }
    return {true, file.readAll()};
}

// Runs on the writer thread. `keepDamagedFile` is cleared once the damaged
// file is safely kept, so a failed attempt is repeated by the next write.
void writeFile(const QString& path, const QByteArray& bytes,
               const std::shared_ptr<std::atomic<bool>>& keepDamagedFile) {
    // Creates the directory first, so the very first write into a configuration directory that
    // does not exist yet can succeed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Copies rather than renames, so the damaged file stays in place until the atomic replace. The
    // old ".corrupt" copy is removed first because QFile::copy does not overwrite an existing
    // target.
    if (keepDamagedFile->load() && QFile::exists(path)) {
        const QString damaged = path + QString::fromLatin1(DAMAGED_SUFFIX);
        QFile::remove(damaged);
        if (!QFile::copy(path, damaged)) {
            throw PreferenceFileError(
                QStringLiteral("Cannot keep the damaged preferences file as %1")
                    .arg(damaged)
                    .toStdString());
        }
    }
    // Cleared only after the copy succeeded or there was nothing to copy, so a failed write does
    // not repeat the copy. When the copy threw, the flag is still set and the next write tries
    // again.
    keepDamagedFile->store(false);
    try {
        writeFileAtomically(path, bytes);
    } catch (const std::runtime_error& error) {
        // Rewraps the failure so that callers catch a single PreferenceFileError type for file
        // problems.
        throw PreferenceFileError(error.what());
    }
}

QString typeName(const Json& value) {
    if (value.is_boolean()) {
        return QStringLiteral("a bool");
    }
    if (value.is_number_integer()) {
        return QStringLiteral("an int");
    }
    if (value.is_number_float()) {
        return QStringLiteral("a double");
    }
    if (value.is_string()) {
        return QStringLiteral("a string");
    }
    if (value.is_array()) {
        return QStringLiteral("a list");
    }
    // Null and object values fall through to nlohmann's own names, such as "null" or "object".
    return QString::fromUtf8(value.type_name());
}

bool isStringList(const Json& value) {
    if (!value.is_array()) {
        return false;
    }
    for (const Json& item : value) {
        if (!item.is_string()) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void throwTypeError(const QString& key, const Json& value, const char* wanted) {
    // Example: if "zoom" holds "big", getDouble("zoom") throws 'Preference "zoom" holds a string,
    // not a double'.
    throw PreferenceTypeError(QStringLiteral("Preference \"%1\" holds %2, not %3")
                                  .arg(key, typeName(value), QString::fromLatin1(wanted))
                                  .toStdString());
}

QString toQString(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// Nothing for a missing key; PreferenceTypeError when the value is not `wanted`.
template <class T, class IsType, class Convert>
std::optional<T> typed(const QString& key, const Json* value, const char* wanted, IsType isType,
                       Convert convert) {
    // A null pointer is how find reports a missing key.
    if (!value) {
        return std::nullopt;
    }
    if (!isType(*value)) {
        throwTypeError(key, *value, wanted);
    }
    return convert(*value);
}

}  // namespace

QString PreferenceStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/preferences.json");
}

QCoro::Task<std::shared_ptr<PreferenceStore>> PreferenceStore::open(QString filePath) {
    // The file is read off the calling thread, and a PreferenceFileError from readFile propagates
    // out of open.
    const FileContents contents = co_await runInBackground(readFile, filePath);
    Json values = Json::object();
    bool damaged = false;
    if (contents.exists) {
        Json parsed = parseJsonOrDiscarded<Json>(bytesOf(contents.bytes));
        // A top-level array, number, string or a failed parse all count as damaged. The store then
        // starts empty, and the next write keeps the old file.
        if (parsed.is_object()) {
            values = std::move(parsed);
        } else {
            damaged = true;
        }
    }
    // The constructor is private, so std::make_shared cannot be used. Ownership by a shared_ptr is
    // what makes shared_from_this in persist valid.
    co_return std::shared_ptr<PreferenceStore>(
        new PreferenceStore(std::move(filePath), std::move(values), damaged));
}

PreferenceStore::PreferenceStore(QString filePath, nlohmann::ordered_json values,
                                 bool keepDamagedFile)
    : filePath_(std::move(filePath)),
      values_(std::move(values)),
      keepDamagedFile_(std::make_shared<std::atomic<bool>>(keepDamagedFile)) {
    // A single thread makes the queued writes reach the disk in the order persist queued them.
    writer_.setMaxThreadCount(1);
}

PreferenceStore::~PreferenceStore() {
    // Waits for every queued write, so none is still running when the pool is destroyed.
    writer_.waitForDone();
}

const Json* PreferenceStore::find(const QString& key) const {
    auto it = values_.find(key.toStdString());
    // The returned pointer points into values_ and is valid only until the next set or remove.
    return it == values_.end() ? nullptr : &*it;
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const {
    return typed<bool>(
        key, find(key), "a bool", [](const Json& v) { return v.is_boolean(); },
        [](const Json& v) { return v.get<bool>(); });
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const {
    return typed<qint64>(
        key, find(key), "an int",
        [](const Json& v) {
            // nlohmann stores large positive integers as unsigned. Anything above INT64_MAX, such
            // as 18446744073709551615, cannot fit in qint64 and is reported as not an int.
            return v.is_number_integer() &&
                   !(v.is_number_unsigned() &&
                     v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
        },
        [](const Json& v) { return v.get<qint64>(); });
}

std::optional<double> PreferenceStore::getDouble(const QString& key) const {
    // A value stored as an integer, such as 3, is not a double here, so getDouble throws on it.
    return typed<double>(
        key, find(key), "a double", [](const Json& v) { return v.is_number_float(); },
        [](const Json& v) { return v.get<double>(); });
}

std::optional<QString> PreferenceStore::getString(const QString& key) const {
    return typed<QString>(
        key, find(key), "a string", [](const Json& v) { return v.is_string(); }, toQString);
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
    // The type check runs before the conversion. An empty array passes and gives an empty list.
    return typed<QStringList>(key, find(key), "a string list", isStringList, [](const Json& v) {
        QStringList list;
        for (const Json& item : v) {
            list.append(toQString(item));
        }
        return list;
    });
}

bool PreferenceStore::contains(const QString& key) const {
    return find(key) != nullptr;
}

QStringList PreferenceStore::keys() const {
    QStringList keys;
    // Keys come in insertion order, which ordered_json keeps.
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        keys.append(QString::fromStdString(it.key()));
    }
    return keys;
}

QCoro::Task<void> PreferenceStore::setBool(QString key, bool value) {
    return set(std::move(key), Json(value));
}

QCoro::Task<void> PreferenceStore::setInt(QString key, qint64 value) {
    // Stored as a signed 64-bit integer, so getInt reads back every qint64 value, negatives
    // included.
    return set(std::move(key), Json(static_cast<std::int64_t>(value)));
}

QCoro::Task<void> PreferenceStore::setDouble(QString key, double value) {
    // Throws before any task exists, so neither values_ nor the file changes for NaN or an
    // infinity.
    if (!std::isfinite(value)) {
        throw std::invalid_argument("a preference double must be finite");
    }
    return set(std::move(key), Json(value));
}

QCoro::Task<void> PreferenceStore::setString(QString key, QString value) {
    return set(std::move(key), Json(value.toStdString()));
}

QCoro::Task<void> PreferenceStore::setStringList(QString key, QStringList value) {
    Json list = Json::array();
    for (const QString& item : value) {
        list.push_back(item.toStdString());
    }
    return set(std::move(key), std::move(list));
}

QCoro::Task<void> PreferenceStore::remove(QString key) {
    // Removing a key that is not there still queues a full rewrite of the file.
    values_.erase(key.toStdString());
    return persist();
}

QCoro::Task<void> PreferenceStore::set(QString key, nlohmann::ordered_json value) {
    // A new key goes to the end of the order; replacing an existing key keeps its position.
    values_[key.toStdString()] = std::move(value);
    return persist();
}

QCoro::Task<void> PreferenceStore::persist() {
    // The snapshot is taken now, so the queued writes carry the states in order.
    const QByteArray bytes = QByteArray::fromStdString(values_.dump(2));
    // Holding self keeps the store and its writer pool alive until this write completes, even if
    // the caller drops its own pointer.
    std::shared_ptr<PreferenceStore> self = shared_from_this();
    co_await runInBackground(&self->writer_, writeFile, self->filePath_, bytes,
                             self->keepDamagedFile_);
}

}  // namespace quovex::platform
