#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace mlw::platform::posix
{

// How writeFileAtomically treats the file it replaces.
struct AtomicWrite {
    // The mode of a new file; without keepExisting, of the replaced file too.
    mode_t mode = 0600;
    // Temporary files are named "<name><tempInfix>XXXXXX" beside the file.
    const char* tempInfix = ".";
    // Replaces the content of the file a link at `path` points to, keeping the old file's
    // owner, mode and access list; where no temporary file can be renamed over it (no
    // right on the folder, a mount point, the owner cannot be kept) the file is
    // rewritten in place. Without it, the file at `path` is simply replaced, a link
    // included.
    bool keepExisting = false;
};

// Writes `contents` to a temporary file beside `path`, syncs it, renames it over `path`
// and syncs the folder, so `path` holds either the old or the new contents. False when
// the contents could not be written in full.
// Written in place, the file is never cut short first: a kill leaves its old end (or its
// new end) in place. After a failed or in-place write, the temporaries of earlier runs
// that were killed are removed.
bool writeFileAtomically(const QByteArray& path, const QByteArray& contents,
                         const AtomicWrite& how);

// Removes the temporary files that writeFileAtomically leaves beside `path` when the
// process is killed between creating and renaming one ("<name><tempInfix>XXXXXX";
// regular files of this user only).
void removeTemporariesOf(const QByteArray& path, const char* tempInfix = ".");

// Follows symbolic links to the file they end at, which need not exist yet.
QByteArray resolveLinks(QByteArray path);

} // namespace mlw::platform::posix
