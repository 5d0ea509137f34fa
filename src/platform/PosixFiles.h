#pragma once

#include <QByteArray>
#include <sys/types.h>

// Small POSIX file helpers on 8-bit paths, so names that are not valid UTF-8 survive.
namespace mlw::platform::posix
{

// Reads the whole file. On failure returns false and sets `error` to errno.
bool readFile(const QByteArray& path, QByteArray* contents, int* error = nullptr);

// Writes `contents` to a temporary file beside `path`, syncs it, renames it over `path`
// and syncs the folder, so `path` holds either the old or the new contents.
bool writeFileAtomically(const QByteArray& path, const QByteArray& contents, mode_t mode);

// Removes the temporary files that writeFileAtomically leaves beside `path` when the
// process is killed between creating and renaming one ("<name>.XXXXXX").
void removeTemporariesOf(const QByteArray& path);

// Creates `path` and its missing parents (mode 0700 for new folders).
bool makePath(const QByteArray& path);

// Writes every byte, going on after interrupted calls.
bool writeAll(int fd, const QByteArray& bytes);

// Makes a rename in `folder` durable.
void syncFolder(const QByteArray& folder);

// The folder part of `path` ("/" for a file at the root, "." for a bare name).
QByteArray folderOf(const QByteArray& path);

} // namespace mlw::platform::posix
