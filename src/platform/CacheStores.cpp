/*
 * Finds the current user's browser disk cache folders, starting from HOME and the XDG cache and
 * config homes. Simple stores are Cache/Cache_Data folders that hold a simple cache index, under
 * each profile of the listed roots. Cache2 stores are cache2/entries folders, found per profile
 * under the cache home and for each absolute profile path in a profiles.ini. findCacheStores drops
 * folders reached twice, matching them by device and inode. storeLocked asks BrowserLocks whether
 * any profile folder tied to a store is in use. Folders are opened through openDirBelow, with the
 * path split into a base and steps, and each CacheStore keeps that same split.
 */
#include "CacheStores.h"

#include "BrowserLocks.h"
#include "SafeDir.h"

#include <QSet>
#include <pwd.h>
#include <unistd.h>

namespace mlw::platform
{

namespace
{

// Chromium-family user data folders, relative to the config and cache homes.
const QList<QList<QByteArray>> ChromiumRoots = {
    {"chromium"},
    {"google-chrome"},
    {"google-chrome-beta"},
    {"google-chrome-unstable"},
    {"BraveSoftware", "Brave-Browser"},
    {"BraveSoftware", "Brave-Browser-Beta"},
    {"BraveSoftware", "Brave-Browser-Nightly"},
};

QByteArray absoluteEnv(const char* name)
{
    const QByteArray value = qgetenv(name);
    // A relative or unset value counts as absent, so the caller's fallback is used.
    return value.startsWith('/') ? value : QByteArray();
}

QByteArray joined(const QByteArray& base, const QList<QByteArray>& below)
{
    QByteArray path = base;
    for (const QByteArray& name : below)
        path += '/' + name;
    return path;
}

bool isSimpleCacheFolder(int dirFd)
{
    // A folder counts only when its index file starts with the simple cache magic, so a stray
    // Cache_Data folder is skipped.
    const FileSource index(dirFd, "index");
    return index.valid() && isSimpleCacheIndex(index);
}

void addChromiumStores(const UrlCacheLocations& where, QList<CacheStore>* stores)
{
    for (const QList<QByteArray>& root : ChromiumRoots) {
        // Each root is looked for under the cache home; a root that is missing is skipped.
        const Fd rootDir = openDirBelow(where.cacheHome, root);
        if (!rootDir.valid())
            continue;
        for (const QByteArray& profile : listNames(rootDir.get())) {
            QList<QByteArray> below = root;
            below << profile << "Cache"
                  << "Cache_Data";
            const Fd data = openDirBelow(where.cacheHome, below);
            if (!data.valid() || !isSimpleCacheFolder(data.get()))
                continue;
            CacheStore s;
            s.format = CacheStore::Format::Simple;
            s.base = where.cacheHome;
            s.below = below;
            s.path = joined(s.base, below);
            // The lock folder is the root under the config home; with no config home the store has
            // no lock folders, and storeLocked reports it free.
            if (!where.configHome.isEmpty())
                s.lockDirs << joined(where.configHome, root);
            stores->append(s);
        }
    }
}

CacheStore cache2Store(const QByteArray& base, const QList<QByteArray>& toCache2)
{
    CacheStore s;
    s.format = CacheStore::Format::Cache2;
    s.base = base;
    s.below = toCache2;
    s.below << "cache2"
            << "entries";
    s.path = joined(base, s.below);
    return s;
}

// Absolute profile paths (IsRelative=0) listed in a profiles.ini.
QList<QByteArray> absoluteProfiles(const QByteArray& iniPath)
{
    QList<QByteArray> paths;
    // Opens the folder that holds profiles.ini, with no steps below it.
    const Fd dir = openDirBelow(iniPath.left(iniPath.lastIndexOf('/')), {});
    if (!dir.valid())
        return paths;
    const FileSource ini(dir.get(), "profiles.ini");
    QByteArray text;
    // A file over 1 MiB is not read at all, and it yields no profiles.
    if (!ini.valid() || ini.size() > 1024 * 1024 || !ini.read(0, ini.size(), &text))
        return paths;
    QByteArray path;
    bool relative = true;
    // Runs at each section header and at the end: a section's Path counts only when it is absolute
    // and that same section said IsRelative=0. Example: "[Profile0]", "IsRelative=0",
    // "Path=/data/p" gives "/data/p"; a section with no IsRelative line is treated as relative.
    const auto flush = [&] {
        if (!relative && path.startsWith('/'))
            paths.append(path);
        path.clear();
        relative = true;
    };
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('['))
            flush();
        else if (line.startsWith("Path="))
            path = line.mid(5);
        else if (line.startsWith("IsRelative="))
            relative = line.mid(11) != "0";
    }
    flush();
    return paths;
}

void addFirefoxStores(const UrlCacheLocations& where, QList<CacheStore>* stores)
{
    const QList<QByteArray> profileRoots = {where.configHome + "/mozilla/firefox",
                                            where.home + "/.mozilla/firefox"};
    const QList<QByteArray> cacheRoot = {"mozilla", "firefox"};
    // Per-profile cache folders under the cache home. The profile's name is tried as a lock folder
    // under both profile roots, since the cache folder does not show which root holds it.
    if (const Fd root = openDirBelow(where.cacheHome, cacheRoot); root.valid()) {
        for (const QByteArray& profile : listNames(root.get())) {
            CacheStore s = cache2Store(where.cacheHome, cacheRoot + QList<QByteArray>{profile});
            if (!openDirBelow(s.base, s.below).valid())
                continue;
            for (const QByteArray& r : profileRoots)
                s.lockDirs << r + '/' + profile;
            stores->append(s);
        }
    }
    for (const QByteArray& r : profileRoots) {
        // A profile at an absolute path holds its cache2 folder inside itself, and that profile
        // folder is also its lock folder.
        for (const QByteArray& profile : absoluteProfiles(r + "/profiles.ini")) {
            CacheStore s = cache2Store(profile, {});
            if (!openDirBelow(s.base, s.below).valid())
                continue;
            s.lockDirs << profile;
            stores->append(s);
        }
    }
}

} // namespace

UrlCacheLocations UrlCacheLocations::fromEnvironment()
{
    UrlCacheLocations where;
    where.home = absoluteEnv("HOME");
    if (where.home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            where.home = pw->pw_dir;
    }
    where.cacheHome = absoluteEnv("XDG_CACHE_HOME");
    // With no home either, the cache and config homes stay empty unless the environment sets them.
    if (where.cacheHome.isEmpty() && !where.home.isEmpty())
        where.cacheHome = where.home + "/.cache";
    where.configHome = absoluteEnv("XDG_CONFIG_HOME");
    if (where.configHome.isEmpty() && !where.home.isEmpty())
        where.configHome = where.home + "/.config";
    return where;
}

QList<CacheStore> findCacheStores(const UrlCacheLocations& where)
{
    QList<CacheStore> found;
    addChromiumStores(where, &found);
    addFirefoxStores(where, &found);
    // A folder reached twice (a profile listed by path that also sits under the cache
    // home) is one store.
    QList<CacheStore> stores;
    // Device and inode name a folder whatever path led to it; the store found first in discovery
    // order is the one kept.
    QSet<QPair<quint64, quint64>> seen;
    for (const CacheStore& s : found) {
        const Fd dir = openDirBelow(s.base, s.below);
        struct stat st {
        };
        // A store whose folder cannot be opened now is dropped.
        if (!dir.valid() || ::fstat(dir.get(), &st) != 0)
            continue;
        if (!seen.contains({quint64(st.st_dev), quint64(st.st_ino)})) {
            seen.insert({quint64(st.st_dev), quint64(st.st_ino)});
            stores.append(s);
        }
    }
    return stores;
}

bool storeLocked(const CacheStore& store)
{
    for (const QByteArray& dir : store.lockDirs) {
        // Simple stores use chromiumProfileLocked and Cache2 stores use firefoxProfileLocked; the
        // first locked folder ends the search.
        const bool locked = store.format == CacheStore::Format::Simple ? chromiumProfileLocked(dir)
                                                                       : firefoxProfileLocked(dir);
        if (locked)
            return true;
    }
    return false;
}

} // namespace mlw::platform
