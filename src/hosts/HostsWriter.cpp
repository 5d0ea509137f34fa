#include "HostsWriter.h"

#include "platform/AtomicFile.h"

#include <QFile>

namespace mlw
{

namespace
{

// The hosts file is replaced in place of the file a link points to, keeping what the
// system gave it, and a new one is readable by everyone, like a hosts file should be.
constexpr platform::posix::AtomicWrite HostsWrite{
    .mode = 0644, .tempInfix = ".mlw-", .keepExisting = true};

} // namespace

void removeStaleTemporaries(const QString& path)
{
    if (path.isEmpty())
        return;
    namespace posix = platform::posix;
    posix::removeTemporariesOf(posix::resolveLinks(QFile::encodeName(path)), HostsWrite.tempInfix);
}

bool replaceFileContent(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    return platform::posix::writeFileAtomically(QFile::encodeName(path), bytes, HostsWrite);
}

} // namespace mlw
