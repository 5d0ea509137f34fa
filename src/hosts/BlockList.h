#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace mlw
{

// The comment lines kept from the block list file that was read last, each
// "# word word" + CR LF. Empty at start.
QByteArray& BlockListHeader();

// Lines of both readers end at CR LF, CR or a lone LF: lists from the web and Linux
// text files end their lines with LF.

// Entries of the block list file at BlockListPath; sets BlockListHeader anew.
// A file that cannot be read gives what was read up to the failure.
QList<QByteArray> ReadBlockList();
// Writes BlockListHeader and the entries in the canonical layout: 0 done, 1 failed.
short SaveBlockList(const QList<QByteArray>& entries);
// Every non-empty line of a plain host list file, taken whole.
QList<QByteArray> ReadHostListFile(const QString& path);

} // namespace mlw
