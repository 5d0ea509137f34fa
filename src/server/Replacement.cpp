/*
 * Builds the reply bodies from the application state and opens the logo picture. It remembers the
 * last picture opened, so requests for an unchanged file reuse its bytes or its open descriptor.
 */
#include "Replacement.h"

#include "core/AppState.h"
#include "core/TextLines.h"
#include "platform/PosixIo.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlw
{

QByteArray ColorToHtml(qint32 colour)
{
    const QByteArray hex = QByteArray::number(quint32(colour), 16).toUpper();
    const QByteArray bbggrr = (QByteArray("000000") + hex).right(6);
    // The digit pairs are swapped: 0x00336699 gives "336699", then "996633"; a short value is
    // padded, so 0x1234 gives "001234", then "341200".
    return bbggrr.mid(4, 2) + bbggrr.mid(2, 2) + bbggrr.mid(0, 2);
}

QByteArray colorPageReply()
{
    return "<html><body bgcolor=#" + ColorToHtml(appState().BackgroundColor) + "></html>" + CrLf;
}

QByteArray htmlReply()
{
    return appState().ReplacementHtml + CrLf;
}

ImageFile::~ImageFile()
{
    if (fd >= 0)
        ::close(fd);
}

namespace
{

struct ImageCache {
    QByteArray path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};
    Picture picture;

    bool matches(const QByteArray& p, const struct stat& st) const
    {
        // Change time is compared too, so a file rewritten with its old modification time restored
        // still misses.
        return p == path && st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
               st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec &&
               st.st_ctim.tv_sec == ctime.tv_sec && st.st_ctim.tv_nsec == ctime.tv_nsec;
    }
};

ImageCache g_image;

} // namespace

bool readImage(const QString& path, Picture& picture)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A hit copies the cached Picture and shares its ImageFile, so one descriptor serves every
    // connection.
    if (g_image.matches(name, st)) {
        picture = g_image.picture;
        return true;
    }
    auto file = std::make_shared<ImageFile>();
    file->fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    // The cache key comes from this fstat of the opened descriptor, not from the earlier stat. An
    // early return drops `file`, whose destructor closes the descriptor.
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    file->size = st.st_size;
    Picture opened;
    // A file of exactly 4 MiB is still read into memory; `file` is then released and its
    // descriptor closed.
    if (file->size <= PictureInMemoryLimit) {
        opened.bytes.resize(qsizetype(file->size));
        if (!platform::posix::preadAll(file->fd, opened.bytes.data(), opened.bytes.size(), 0))
            return false;
    } else {
        opened.file = std::move(file);
    }
    // Replaced only on success, so a failed call keeps the previous entry.
    g_image = ImageCache{name, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, opened};
    picture = std::move(opened);
    return true;
}

} // namespace mlw
