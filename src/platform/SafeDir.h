#pragma once

#include "CacheEntryParsers.h"

#include <QByteArray>
#include <QList>
#include <sys/stat.h>

namespace mlw::platform
{

// A file descriptor closed with its owner.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();

private:
    int m_fd = -1;
};

// Opens the directory `base` (links followed: it is the user's own setting), then each of
// `below` inside it without following links. Invalid when any step fails.
Fd openDirBelow(const QByteArray& base, const QList<QByteArray>& below);
// A directory inside `dirFd`, without following links.
Fd openSubDir(int dirFd, const QByteArray& name);
// The names in a directory, without "." and "..", sorted.
QList<QByteArray> listNames(int dirFd);
// lstat of a name in a directory: true when it is a regular file.
bool statRegular(int dirFd, const QByteArray& name, struct stat* st);

// A regular file inside a directory, opened without following links (and without
// blocking on a planted FIFO); invalid when it is anything else.
class FileSource : public ByteSource
{
public:
    FileSource(int dirFd, const QByteArray& name);
    bool valid() const { return m_fd.valid(); }
    const struct stat& stat() const { return m_stat; }
    qint64 size() const override { return m_stat.st_size; }
    bool read(qint64 offset, qint64 length, QByteArray* out) const override;

private:
    Fd m_fd;
    struct stat m_stat {
    };
};

} // namespace mlw::platform
