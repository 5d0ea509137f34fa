#include "AtomicFile.h"

#include "PosixFiles.h"
#include "PosixIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace mlw::platform::posix
{

namespace
{

constexpr char AclXattr[] = "system.posix_acl_access";
constexpr int TempSuffixLength = 6; // mkostemp's XXXXXX

// Never truncates first: a file cut short loses its end, which may be the line that
// matters most (in a hosts file, the localhost line). The part that lies beyond the old
// end goes first (the new content's own end), then the rest over the old content from
// the start, and only then is the file cut to its new length. A kill at any moment
// leaves a file that still ends as the old one or as the new one.
bool rewriteInPlace(const QByteArray& path, const QByteArray& bytes, mode_t mode)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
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

// Gives the temporary file the old file's mode, owner and access list (a new file gets
// `mode`). False when the owner cannot be kept: the file would change hands, so it is
// rewritten in place instead.
bool takeOverAttributes(int fd, const QByteArray& oldPath, mode_t mode)
{
    struct stat st;
    if (::stat(oldPath.constData(), &st) != 0)
        return ::fchmod(fd, mode) == 0;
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

Outcome replaceByRename(const QByteArray& target, const QByteArray& bytes, const AtomicWrite& how)
{
    QByteArray temp = target + how.tempInfix + QByteArray(TempSuffixLength, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Outcome::Impossible;
    const bool prepared =
        how.keepExisting ? takeOverAttributes(fd, target, how.mode) : ::fchmod(fd, how.mode) == 0;
    if (!prepared) {
        ::close(fd);
        ::unlink(temp.constData());
        return Outcome::Impossible;
    }
    // A full disk fails here, before anything touched the old file.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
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
    syncFolder(folderOf(target));
    return Outcome::Done;
}

} // namespace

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
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    return path;
}

bool writeFileAtomically(const QByteArray& path, const QByteArray& contents, const AtomicWrite& how)
{
    if (!how.keepExisting)
        return replaceByRename(path, contents, how) == Outcome::Done;
    const QByteArray target = resolveLinks(path);
    bool ok = false;
    switch (replaceByRename(target, contents, how)) {
    case Outcome::Done:
        return true;
    case Outcome::Failed:
        break;
    case Outcome::Impossible:
        ok = rewriteInPlace(target, contents, how.mode);
        break;
    }
    // Whatever an earlier run that was killed left there goes now.
    removeTemporariesOf(target, how.tempInfix);
    return ok;
}

void removeTemporariesOf(const QByteArray& path, const char* tempInfix)
{
    const QByteArray folder = folderOf(path);
    const QByteArray prefix = path.mid(path.lastIndexOf('/') + 1) + tempInfix;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const auto isTemplateChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() != prefix.size() + TempSuffixLength || !name.startsWith(prefix))
            continue;
        const QByteArray suffix = name.mid(prefix.size());
        if (!std::all_of(suffix.cbegin(), suffix.cend(), isTemplateChar))
            continue;
        // Only regular files of ours: never a folder or a link someone put there.
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace mlw::platform::posix
