/*
 * Answers, without changing anything, whether a browser profile folder is in use. It reads either
 * a SingletonLock symbolic link or the fcntl lock state of .parentlock. When that state cannot be
 * read, both functions answer locked.
 */
#include "BrowserLocks.h"

#include "SafeDir.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlw::platform
{

namespace
{

bool processAlive(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 only checks that the process exists; EPERM means it exists but belongs to another
    // user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QByteArray hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back so the name stays NUL-terminated even when gethostname truncates it.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QByteArray(name);
}

} // namespace

bool chromiumProfileLocked(const QByteArray& userDataDir)
{
    const QByteArray link = userDataDir + "/SingletonLock";
    struct stat st {
    };
    if (::lstat(link.constData(), &st) != 0)
        return errno != ENOENT && errno != ENOTDIR; // cannot tell: assume it runs
    if (!S_ISLNK(st.st_mode))
        return true;
    char target[PATH_MAX] = {};
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n <= 0)
        return true;
    // "<host>-<pid>"; a stale link of a process of this host that is gone does not count.
    const QByteArray text(target, n);
    const qsizetype dash = text.lastIndexOf('-');
    bool numeric = false;
    const qint64 pid = dash < 0 ? 0 : text.mid(dash + 1).toLongLong(&numeric);
    // A link naming another host, or text not of the "<host>-<pid>" form, counts as locked,
    // because its process cannot be checked from here.
    if (!numeric || text.left(dash) != hostName())
        return true;
    return processAlive(pid);
}

bool firefoxProfileLocked(const QByteArray& profileDir)
{
    const QByteArray path = profileDir + "/.parentlock";
    Fd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return errno != ENOENT && errno != ENOTDIR;
    struct flock lock {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_GETLK takes no lock: l_type comes back F_UNLCK only when no process holds a lock that
    // would block a write lock.
    if (::fcntl(fd.get(), F_GETLK, &lock) != 0)
        return true;
    return lock.l_type != F_UNLCK;
}

} // namespace mlw::platform
