#pragma once

#include <QByteArray>
#include <QString>

namespace mlw
{

// Replaces the content of the file at `path` (or of the file a symbolic link there
// points to) with `bytes`. The new content goes to a temporary file in the same folder,
// which takes the old file's mode and owner and is renamed over it, so the file is
// never seen cut short. Where that cannot be done (no right on the folder, the file is
// a mount point) the file is rewritten in place. False when the content could not be
// written in full.
// Written in place, the file is never cut short first: a kill leaves its old end (or
// its new end) in place.
bool replaceFileContent(const QString& path, const QByteArray& bytes);

// Removes the temporary files that replaceFileContent leaves beside the file at `path`
// when the process is killed while writing one (regular files of this user only).
void removeStaleTemporaries(const QString& path);

} // namespace mlw
