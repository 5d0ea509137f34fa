#pragma once

#include "MemoryRegistry.h"

#include <QByteArray>

// The REGEDIT4 text form of the HKEY_CURRENT_USER hive.
namespace mlw::platform
{

// Adds the keys and values of `text` to `into` (without calling its change hook), in
// time linear in its size. Returns false when the text is not a well-formed REGEDIT4
// file of this hive: `into` then holds every well-formed key and value, and
// `damagedLines` (if given) counts the lines passed over (a missing header counts as
// one; values under a damaged section line go with it).
bool parseRegedit(const QByteArray& text, MemoryRegistry& into, int* damagedLines = nullptr);

// The whole tree of `from` as REGEDIT4 text with CR LF line ends. Names holding a
// line feed cannot be written back faithfully; the file store refuses them.
QByteArray writeRegedit(const MemoryRegistry& from);

} // namespace mlw::platform
