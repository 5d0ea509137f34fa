#include "HostsWriter.h"

#include "platform/PosixFiles.h"

#include <QFile>

#include <cerrno>
#include <climits>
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

bool rewriteInPlace(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = platform::posix::writeAll(fd, bytes) && ::fsync(fd) == 0;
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

enum class Outcome { Done, Failed, Impossible };

Outcome replaceByRename(const QByteArray& target, const QByteArray& bytes)
{
    const QByteArray dir = platform::posix::folderOf(target);
    QByteArray temp = target + ".mlw-XXXXXX";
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

bool replaceFileContent(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    const QByteArray target = resolveLinks(QFile::encodeName(path));
    switch (replaceByRename(target, bytes)) {
    case Outcome::Done:
        return true;
    case Outcome::Failed:
        return false;
    case Outcome::Impossible:
        break;
    }
    return rewriteInPlace(target, bytes);
}

} // namespace mlw
