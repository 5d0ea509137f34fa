#pragma once

#include <QByteArray>
#include <QString>

namespace mlw
{

// Makes `bytes` the whole content of the file at `path` (created when missing).
// False when the file could not be written in full.
bool replaceFileContent(const QString& path, const QByteArray& bytes);

} // namespace mlw
