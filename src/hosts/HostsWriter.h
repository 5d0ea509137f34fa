#pragma once

#include <QByteArray>
#include <QString>

namespace mlw
{

// Replaces the content of the hosts file at `path` (or of the file a symbolic link there
// points to) with `bytes`, keeping its owner, mode and access list (a new one is made
// readable by everyone). Where no temporary file can be renamed over it, it is
// rewritten in place without being cut short first: a kill leaves its localhost line,
// the old one or the new. False when the content could not be written in full.
bool replaceFileContent(const QString& path, const QByteArray& bytes);

// Removes the temporary files that replaceFileContent leaves beside the file at `path`
// when the process is killed while writing one ("hosts.mlw-XXXXXX", regular files of
// this user only).
void removeStaleTemporaries(const QString& path);

} // namespace mlw
