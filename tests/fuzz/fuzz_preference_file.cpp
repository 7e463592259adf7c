// The preference file as the store opens it at start-up, then read and written.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "platform/prefs/preference_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Removed at exit, after the last input.
QTemporaryDir* scratch = nullptr;

}  // namespace

// The application and directory are function statics, built once before the first input and kept
// until exit; scratch points at the directory for every later call.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir dir;
    scratch = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quovex::platform;
    const QString path = scratch->filePath(QStringLiteral("preferences.json"));
    // Both the file and any ".corrupt" file beside it are removed, so each input starts from its
    // own bytes alone.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".corrupt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        const std::shared_ptr<PreferenceStore> store = QCoro::waitFor(PreferenceStore::open(path));
        for (const QString& key : store->keys()) {
            // Each key is read as every type; a mismatch throws PreferenceTypeError, caught per
            // read so the remaining getters still run.
            for (const auto& read : {
                     +[](const PreferenceStore&s, const QString&k) { (void)s.getBool(k); },
                     +[](const PreferenceStore&s, const QString&k) { (void)s.getInt(k); },
                     +[](const PreferenceStore&s, const QString&k) { (void)s.getDouble(k); },
                     +[](const PreferenceStore&s, const QString&k) { (void)s.getString(k); },
                     +[](const PreferenceStore&s, const QString&k) { (void)s.getStringList(k); },
                 }) {
                try {
                    read(*store, key);
                } catch (const PreferenceTypeError&) {
                }
            }
        }
        // A write prints every value the file held.
        QCoro::waitFor(store->setBool(QStringLiteral("fuzz"), true));
    } catch (const PreferenceFileError&) {
    }
    return 0;
}
