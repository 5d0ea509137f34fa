/*
 * Wraps the cache service's find-first, find-next and close calls in one process-wide enumeration
 * state, so callers walk cache entries through free functions. CacheFirstEntry has to come before
 * CacheNextEntry and the entry accessors, and CacheEndEnum releases the handle.
 */
#include "CacheEnum.h"

#include "core/Services.h"
#include "platform/UrlCache.h"

namespace mlw
{

namespace
{

// A zero handle means no open enumeration; current says whether entry holds a fetched entry.
struct EnumState {
    platform::UrlCacheHandle handle = 0;
    bool current = false;
    platform::UrlCacheEntry entry;
};

EnumState& state()
{
    static EnumState s;
    return s;
}

// The entry's texts are zero-terminated 8-bit strings.
QByteArray untilNul(const QByteArray& text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

} // namespace

bool CacheFirstEntry()
{
    // Closing first keeps a second CacheFirstEntry from leaving the previous handle open.
    CacheEndEnum();
    EnumState& s = state();
    s.current = false;
    platform::IUrlCache* cache = services().urlCache;
    if (!cache)
        return false;
    s.handle = cache->findFirst(&s.entry);
    // A zero handle from findFirst covers both an empty cache and a failure.
    s.current = s.handle != 0;
    return s.current;
}

bool CacheNextEntry()
{
    EnumState& s = state();
    platform::IUrlCache* cache = services().urlCache;
    // At the end current turns false, so the accessors then return empty.
    s.current = s.handle != 0 && cache && cache->findNext(s.handle, &s.entry);
    return s.current;
}

void CacheEndEnum()
{
    EnumState& s = state();
    if (s.handle == 0)
        return;
    if (platform::IUrlCache* cache = services().urlCache)
        cache->findClose(s.handle);
    // The handle is cleared even without a service, so a repeated end returns at once.
    s.handle = 0;
}

QByteArray CacheEntryUrl()
{
    const EnumState& s = state();
    return s.current ? untilNul(s.entry.url) : QByteArray();
}

QByteArray CacheEntryFile()
{
    const EnumState& s = state();
    return s.current ? untilNul(s.entry.localFile) : QByteArray();
}

bool DeleteCacheEntry(const QByteArray& url)
{
    platform::IUrlCache* cache = services().urlCache;
    return cache && cache->deleteEntry(url);
}

} // namespace mlw
