/*
 * Gives directory access that never follows links below a chosen base. Fd owns one descriptor and
 * closes it on destruction or reassignment. openDirBelow walks down one name at a time with
 * openat. FileSource opens a file the same way, checks it with fstat on the opened descriptor, and
 * serves bounded reads from it.
 */
#include "SafeDir.h"

#include "PosixIo.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace mlw::platform
{

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The self-move check keeps a descriptor from being closed and then kept.
Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

int Fd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

Fd openSubDir(int dirFd, const QByteArray& name)
{
    // Rejecting slashes, "." and ".." limits each step to one entry of `dirFd`; O_NOFOLLOW with
    // O_DIRECTORY makes a symlink fail to open.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return Fd();
    return Fd(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Fd openDirBelow(const QByteArray& base, const QList<QByteArray>& below)
{
    if (base.isEmpty())
        return Fd();
    Fd dir(::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const QByteArray& name : below) {
        if (!dir.valid())
            break;
        // The assignment closes the previous level's descriptor; a failed step makes the loop stop
        // with an invalid Fd.
        dir = openSubDir(dir.get(), name);
    }
    return dir;
}

QList<QByteArray> listNames(int dirFd)
{
    QList<QByteArray> names;
    // fdopendir takes the descriptor over: give it a copy.
    const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    // Sorting gives a stable order, since readdir's order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

bool statRegular(int dirFd, const QByteArray& name, struct stat* st)
{
    return ::fstatat(dirFd, name.constData(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st->st_mode);
}

FileSource::FileSource(int dirFd, const QByteArray& name)
{
    Fd fd(::openat(dirFd, name.constData(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The type is checked on the opened descriptor, not the name, so it is the file actually read;
    // O_NONBLOCK keeps the open of a FIFO from waiting.
    if (fd.valid() && ::fstat(fd.get(), &m_stat) == 0 && S_ISREG(m_stat.st_mode))
        m_fd = std::move(fd);
}

bool FileSource::read(qint64 offset, qint64 length, QByteArray* out) const
{
    // The bounds use the size seen at open. For example, size 100 with offset 90 and length 20
    // fails; writing the test as size minus offset avoids an overflowing sum.
    if (!m_fd.valid() || offset < 0 || length < 0 || offset > size() || length > size() - offset)
        return false;
    out->resize(length);
    // False when the file shrank under us or the read failed.
    return posix::preadAll(m_fd.get(), out->data(), length, off_t(offset));
}

} // namespace mlw::platform
