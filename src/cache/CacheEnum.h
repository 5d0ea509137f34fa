#pragma once

#include <QByteArray>

namespace mlw
{

// One enumeration of the browser caches (services().urlCache) at a time, for the
// life of the process.

// Closes an open enumeration, starts a new one and fetches its first entry.
bool CacheFirstEntry();
// Fetches the next entry; false when there is no enumeration or no further entry.
bool CacheNextEntry();
// Closes the enumeration, if one is open, and forgets it.
void CacheEndEnum();
// The current entry's URL and local file name (empty when there is none).
QByteArray CacheEntryUrl();
QByteArray CacheEntryFile();
// Deletes the cache entries with this URL.
bool DeleteCacheEntry(const QByteArray& url);

} // namespace mlw
