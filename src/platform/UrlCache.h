#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace mlw::platform
{

// One entry of a browser disk cache.
struct UrlCacheEntry {
    QByteArray url;        // empty when the entry's key cannot be read (e.g. encrypted)
    QByteArray localFile;  // the entry's file; empty when it has none
    qint64 sizeOnDisk = 0; // all of the entry's files together
};

// Enumeration handle; 0 means none.
using UrlCacheHandle = quint64;

// The browser caches of the user, as one list of entries.
class IUrlCache
{
public:
    virtual ~IUrlCache() = default;
    // Takes a snapshot of every entry and fills `entry` with the first one.
    // Returns the handle of the new enumeration, or 0 when there is no entry.
    virtual UrlCacheHandle findFirst(UrlCacheEntry* entry) = 0;
    // The next entry of the snapshot; false when it is exhausted or the handle is unknown.
    virtual bool findNext(UrlCacheHandle handle, UrlCacheEntry* entry) = 0;
    // Forgets the snapshot; false when the handle is unknown.
    virtual bool findClose(UrlCacheHandle handle) = 0;
    // Deletes every listed entry with this URL (the empty URL included). False when
    // none matched or one of them could not be deleted (e.g. its browser is running).
    virtual bool deleteEntry(const QByteArray& url) = 0;
};

} // namespace mlw::platform
