#include "PosixIo.h"

#include <cerrno>
#include <unistd.h>

namespace mlw::platform::posix
{

namespace
{

// Runs `step` (one read or write of at most the bytes left, at the given distance from
// the start) until every byte is done. A call that moved nothing is an error.
template <typename Step> bool whole(qsizetype size, Step step)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = step(done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    return whole(bytes.size(),
                 [&](qsizetype done, size_t left) { return ::write(fd, p + done, left); });
}

bool pwriteAll(int fd, const char* data, qsizetype size, off_t at)
{
    return whole(size, [&](qsizetype done, size_t left) {
        return ::pwrite(fd, data + done, left, at + off_t(done));
    });
}

bool preadAll(int fd, char* data, qsizetype size, off_t at)
{
    return whole(size, [&](qsizetype done, size_t left) {
        return ::pread(fd, data + done, left, at + off_t(done));
    });
}

} // namespace mlw::platform::posix
