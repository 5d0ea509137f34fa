#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace mlw
{

// The comment lines kept from the block list file that the editor last opened
// ("# word word" + CR LF each); written back at the top by SaveBlockList.
QByteArray& BlockListHeader();

// The entries of the block list file at BlockListPath; sets BlockListHeader.
// A file that cannot be read gives what was read up to then (nothing, if it never opened).
QList<QByteArray> ReadBlockList();

// Writes BlockListHeader, two empty lines and "127.0.0.1 " + entry per line to
// BlockListPath. 0 on success, 1 when opening, writing or closing failed.
short SaveBlockList(const QList<QByteArray>& entries);

// The non-empty lines of a plain host list file, each taken whole.
QList<QByteArray> ReadHostListFile(const QString& path);

} // namespace mlw
