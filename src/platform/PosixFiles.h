#pragma once

#include <QByteArray>
#include <sys/types.h>

// Small POSIX file helpers on 8-bit paths, so names that are not valid UTF-8 survive.
namespace mlw::platform::posix
{

// Reads the whole file. On failure returns false and sets `error` to errno.
bool readFile(const QByteArray& path, QByteArray* contents, int* error = nullptr);

// Creates `path` and its missing parents (mode 0700 for new folders).
bool makePath(const QByteArray& path);

// Makes a rename in `folder` durable.
void syncFolder(const QByteArray& folder);

// The folder part of `path` ("/" for a file at the root, "." for a bare name).
QByteArray folderOf(const QByteArray& path);

} // namespace mlw::platform::posix
