#include "HostsWriter.h"

#include "platform/PosixFiles.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace mlw
{

namespace
{

constexpr char AclXattr[] = "system.posix_acl_access";

// Follows symbolic links to the file they end at, which need not exist yet.
QByteArray resolveLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
        if (n <= 0 || n >= target.size())
            return path;
        target.truncate(n);
        path = target.startsWith('/') ? target : platform::posix::folderOf(path) + '/' + target;
    }
    return path;
}

bool pwriteAll(int fd, const char* p, qsizetype size, off_t at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(size), at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= n;
        at += n;
    }
    return true;
}

// Never truncates first: a file cut short loses its end, and in a hosts file that is
// the localhost line. The part that lies beyond the old end goes first (the new
// content's own end, with its localhost line), then the rest over the old content from
// the start, and only then is the file cut to its new length. A kill at any moment
// leaves a file that still holds a localhost line, the old one or the new.
bool rewriteInPlace(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    const off_t oldSize = ok ? st.st_size : 0;
    const off_t newSize = off_t(bytes.size());
    if (ok && newSize > oldSize) {
        ok = pwriteAll(fd, bytes.constData() + oldSize, newSize - oldSize, oldSize) &&
             ::fdatasync(fd) == 0;
        // A full disk: nothing of the old content was touched yet; take the tail off again.
        if (!ok && ::ftruncate(fd, oldSize) == 0)
            ::fsync(fd);
    }
    ok = ok && pwriteAll(fd, bytes.constData(), qsizetype(std::min(oldSize, newSize)), 0);
    ok = ok && ::ftruncate(fd, newSize) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// Gives the temporary file the old file's mode, owner and access list. False when the
// owner cannot be kept: the file would change hands, so it is rewritten in place instead.
bool takeOverAttributes(int fd, const QByteArray& oldPath)
{
    struct stat st;
    if (::stat(oldPath.constData(), &st) != 0) {
        // A new file: readable by everyone, like a hosts file should be.
        ::fchmod(fd, 0644);
        return true;
    }
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        struct stat mine;
        if (::fstat(fd, &mine) != 0 || mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)
            return false;
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0)
        return false;
    char acl[4096];
    const ssize_t n = ::getxattr(oldPath.constData(), AclXattr, acl, sizeof acl);
    if (n > 0 && ::fsetxattr(fd, AclXattr, acl, size_t(n), 0) != 0)
        return false;
    return true;
}

constexpr char TempInfix[] = ".mlw-";
constexpr int TempSuffixLength = 6; // mkostemp's XXXXXX

enum class Outcome { Done, Failed, Impossible };

Outcome replaceByRename(const QByteArray& target, const QByteArray& bytes)
{
    const QByteArray dir = platform::posix::folderOf(target);
    QByteArray temp = target + TempInfix + QByteArray(TempSuffixLength, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Outcome::Impossible;
    if (!takeOverAttributes(fd, target)) {
        ::close(fd);
        ::unlink(temp.constData());
        return Outcome::Impossible;
    }
    // A full disk fails here, before anything touched the old file.
    bool ok = platform::posix::writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temp.constData());
        return Outcome::Failed;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        // EBUSY or EXDEV when the file is a mount point, EPERM on a sticky folder, ...
        ::unlink(temp.constData());
        return Outcome::Impossible;
    }
    platform::posix::syncFolder(dir);
    return Outcome::Done;
}

} // namespace

void removeStaleTemporaries(const QString& path)
{
    if (path.isEmpty())
        return;
    const QByteArray target = resolveLinks(QFile::encodeName(path));
    const QByteArray dir = platform::posix::folderOf(target);
    const QByteArray prefix = target.mid(target.lastIndexOf('/') + 1) + TempInfix;
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return;
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(prefix) || name.size() != prefix.size() + TempSuffixLength)
            continue;
        // Only regular files of our own: nothing else there is ours to delete.
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == me)
            ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

bool replaceFileContent(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    const QByteArray target = resolveLinks(QFile::encodeName(path));
    bool ok = false;
    switch (replaceByRename(target, bytes)) {
    case Outcome::Done:
        return true;
    case Outcome::Failed:
        break;
    case Outcome::Impossible:
        ok = rewriteInPlace(target, bytes);
        break;
    }
    // Whatever an earlier run that was killed left there goes now.
    removeStaleTemporaries(path);
    return ok;
}

} // namespace mlw
