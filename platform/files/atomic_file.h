#pragma once

#include <QByteArray>
#include <QString>

// Whole-file replacement that never leaves a torn file: the new content goes
// to a temporary file beside the target ("<name>.quovex-save-" and six
// characters), reaches the disk, and is renamed over the target.
namespace quovex::platform {

// Throws std::runtime_error naming the file when any step fails; the target
// then keeps its earlier content.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Removes the temporary files of writes to `path` that never finished (the
// process was killed in the middle); other files are left alone.
void removeStaleTemporaryFiles(const QString& path);

}  // namespace quovex::platform
