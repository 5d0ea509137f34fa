#pragma once

#include <QByteArray>
#include <QList>

namespace mlw::platform
{

// Where the user's browser profiles and caches live.
struct UrlCacheLocations {
    QByteArray cacheHome;  // $XDG_CACHE_HOME, default ~/.cache
    QByteArray configHome; // $XDG_CONFIG_HOME, default ~/.config
    QByteArray home;       // $HOME
    static UrlCacheLocations fromEnvironment();
};

// One browser disk cache folder.
struct CacheStore {
    enum class Format { Simple, Cache2 };
    Format format = Format::Simple;
    // The entries folder is `base` (links followed) then `below`, opened without following
    // links. For cache2 the last step is "entries", below the cache2 folder.
    QByteArray base;
    QList<QByteArray> below;
    QByteArray path; // the same as one text, for the entries' file names
    // Chromium: the user data folder with SingletonLock; Firefox: candidate profile folders.
    QList<QByteArray> lockDirs;
};

// Every cache folder of the user's Chromium-family and Firefox profiles, in a fixed order.
QList<CacheStore> findCacheStores(const UrlCacheLocations& where);
// True while a browser holds one of the store's profile locks.
bool storeLocked(const CacheStore& store);

} // namespace mlw::platform
