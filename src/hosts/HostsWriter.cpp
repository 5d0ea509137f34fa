#include "HostsWriter.h"

#include <QFile>

namespace mlw
{

bool replaceFileContent(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace mlw
