#pragma once

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

namespace quovex::platform {

// A read of a key that holds a value of another type.
class PreferenceTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The preference file could not be read or written.
class PreferenceFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Typed key-value preferences in one JSON file. Reads are immediate; every
// write changes the value at once and completes when the file holds it. Each
// write replaces the whole file atomically (a temporary file in the same
// directory renamed over it), and writes reach the disk in the order they were
// made, so the file always holds the latest complete state.
//
// A file that does not parse is read as "no values" and, at the next write,
// kept beside the new one with the suffix ".corrupt".
class PreferenceStore : public std::enable_shared_from_this<PreferenceStore> {
  public:
    // <application configuration directory>/preferences.json
    static QString defaultFilePath();

    // Opens the store at `filePath` (a missing file is an empty store). Fails
    // with PreferenceFileError when an existing file cannot be read.
    static QCoro::Task<std::shared_ptr<PreferenceStore>> open(QString filePath = defaultFilePath());

    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Each getter gives nothing for a missing key and throws
    // PreferenceTypeError when the key holds another type.
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    bool contains(const QString& key) const;
    QStringList keys() const;

    QCoro::Task<void> setBool(QString key, bool value);
    QCoro::Task<void> setInt(QString key, qint64 value);
    // A double that is not finite has no JSON form: std::invalid_argument.
    QCoro::Task<void> setDouble(QString key, double value);
    QCoro::Task<void> setString(QString key, QString value);
    QCoro::Task<void> setStringList(QString key, QStringList value);
    QCoro::Task<void> remove(QString key);

    const QString& filePath() const { return filePath_; }

  private:
    PreferenceStore(QString filePath, nlohmann::ordered_json values, bool keepDamagedFile);

    const nlohmann::ordered_json* find(const QString& key) const;
    QCoro::Task<void> set(QString key, nlohmann::ordered_json value);
    QCoro::Task<void> persist();

    QString filePath_;
    nlohmann::ordered_json values_;
    std::shared_ptr<std::atomic<bool>> keepDamagedFile_;
    // One thread: writes run one at a time, in the order they were queued.
    QThreadPool writer_;
};

}  // namespace quovex::platform
