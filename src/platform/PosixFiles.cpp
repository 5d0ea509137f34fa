/*
 * Small POSIX helpers that take byte paths: reading a whole file, creating folders, syncing a
 * folder and taking a path's folder part.
 */
#include "PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlw::platform::posix
{

void syncFolder(const QByteArray& folder)
{
    // Failures to open or sync are ignored.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray folderOf(const QByteArray& path)
{
    // For example "a/b/c" gives "a/b", "/x" gives "/" and "x" gives ".".
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

bool readFile(const QByteArray& path, QByteArray* contents, int* error)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    QByteArray all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read cut short by a signal is retried.
            if (errno == EINTR)
                continue;
            if (error)
                *error = errno;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        all.append(buffer, n);
    }
    ::close(fd);
    *contents = all;
    return true;
}

bool makePath(const QByteArray& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    // An existing path counts only if it is a folder.
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const QByteArray parent = folderOf(path);
    // The recursion climbs until it reaches a folder that exists; a relative bare name has "." as
    // its parent, which is taken as present, and "/" is its own parent.
    if (parent != path && parent != "." && !makePath(parent))
        return false;
    // EEXIST covers another process creating the folder between the stat and the mkdir.
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace mlw::platform::posix
