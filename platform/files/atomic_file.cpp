/*
 * Writes a file's whole content through a temporary sibling that is flushed to disk and then
 * renamed over the target, and deletes such temporaries left by interrupted writes. Both functions
 * rely on the same naming: the target's name, TEMPORARY_INFIX, then the six characters
 * QTemporaryFile puts in place of XXXXXX.
 */
#include "platform/files/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quovex::platform {

namespace {

const QString TEMPORARY_INFIX = QStringLiteral(".quovex-save-");

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, reason).toStdString());
}

bool syncToDisk(QFile& file) {
    if (!file.flush()) {
        return false;
    }
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QTemporaryFile file(path + TEMPORARY_INFIX + QStringLiteral("XXXXXX"));
    if (!file.open()) {
        fail(path, file.errorString());
    }
    if (file.write(bytes) != bytes.size() || !syncToDisk(file)) {
        fail(path, file.errorString());
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(nativePath(file.fileName()), nativePath(path), error);
    if (error) {
        fail(path, QString::fromStdString(error.message()));
    }
    // After the rename the temporary name no longer exists, so auto-removal is switched off; every
    // earlier failure throws with it still on, and the QTemporaryFile destructor deletes the
    // partial file.
    file.setAutoRemove(false);
}

void removeStaleTemporaryFiles(const QString& path) {
    const QFileInfo target(path);
    const QDir dir = target.absoluteDir();
    // The wildcard also matches longer names; the anchored pattern keeps exactly six characters
    // after the infix, so for notes.json it removes notes.json.quovex-save-a1B2c3 but not
    // notes.json.quovex-save-a1B2c3.bak.
    const QRegularExpression ours(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName() + TEMPORARY_INFIX) + QStringLiteral(".{6}")));
    const QStringList candidates =
        dir.entryList({target.fileName() + TEMPORARY_INFIX + QStringLiteral("*")},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates) {
        if (ours.match(name).hasMatch()) {
            QFile::remove(dir.filePath(name));
        }
    }
}

}  // namespace quovex::platform
