/*
 * Lists the user's browser disk caches as one enumeration and deletes entries from it. scan()
 * walks every store from findCacheStores, keeps each HTTP entry's URL, size and file identity, and
 * holds the store folders open in a Snapshot. findFirst stores a fresh snapshot under a new
 * handle, findNext advances that snapshot's cursor, and findClose drops it. deleteEntry works on
 * the newest open snapshot, and deleteOne removes a file only if it is still the regular file that
 * was listed, then removes the matching side or index files.
 */
#include "LinuxUrlCache.h"

#include "CacheEntryParsers.h"
#include "LinuxPlatform.h"
#include "SafeDir.h"

#include <QSet>
#include <fcntl.h>
#include <unistd.h>

namespace mlw::platform
{

namespace
{

// Every character must be a digit or a letter of the chosen case; empty text passes.
bool isHex(QByteArrayView text, bool upper)
{
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
        if (!digit && !letter)
            return false;
    }
    return true;
}

// "<16 lower-case hex>_0": the file that carries a simple cache entry's key.
bool isSimpleEntryName(const QByteArray& name)
{
    // For example "0123456789abcdef_0" is 18 bytes with 16 lower-case hex digits before "_0".
    return name.size() == 18 && name.endsWith("_0") && isHex(QByteArrayView(name).first(16), false);
}

// Forty upper-case hex digits: a cache2 entry.
bool isCache2EntryName(const QByteArray& name)
{
    return name.size() == 40 && isHex(name, true);
}

// The other files of a simple cache entry, deleted with its "_0".
const QByteArray SimpleSideSuffixes[] = {"_1", "_s"};

// Firefox rebuilds these at start; stale ones would still list deleted entries.
const QByteArray Cache2IndexFiles[] = {"index", "index.log"};

// A missing or non-regular name counts as success, so an absent side file does not fail a delete.
bool unlinkIfRegular(int dirFd, const QByteArray& name)
{
    struct stat st {
    };
    if (!statRegular(dirFd, name, &st))
        return true; // nothing of ours there
    return ::unlinkat(dirFd, name.constData(), 0) == 0;
}

} // namespace

LinuxUrlCache::LinuxUrlCache(UrlCacheLocations where) : m_where(std::move(where)) {}

std::shared_ptr<LinuxUrlCache::Snapshot> LinuxUrlCache::scan() const
{
    auto snap = std::make_shared<Snapshot>();
    snap->stores = findCacheStores(m_where);
    // The index i is stored in each entry and later used to index dirs and parents, so both get
    // one slot per store even when its folder would not open.
    for (int i = 0; i < snap->stores.size(); ++i) {
        const CacheStore& store = snap->stores[i];
        const bool simple = store.format == CacheStore::Format::Simple;
        // cache2: the cache2 folder, then its entries folder.
        Fd parent =
            simple ? Fd() : openDirBelow(store.base, store.below.first(store.below.size() - 1));
        Fd dir = simple ? openDirBelow(store.base, store.below)
                        : openSubDir(parent.get(), store.below.back());
        const QList<QByteArray> names = dir.valid() ? listNames(dir.get()) : QList<QByteArray>();
        // Lets the side-file loop skip a stat for names the listing did not contain.
        const QSet<QByteArray> present(names.cbegin(), names.cend());
        for (const QByteArray& name : names) {
            if (simple ? !isSimpleEntryName(name) : !isCache2EntryName(name))
                continue;
            const FileSource file(dir.get(), name);
            if (!file.valid())
                continue;
            const ParsedEntry parsed =
                simple ? parseSimpleCacheEntry(file) : parseCache2Entry(file);
            if (parsed.kind == EntryKind::NotHttp)
                continue;
            Entry e;
            e.info.url = parsed.url;
            e.info.localFile = store.path + '/' + name;
            e.info.sizeOnDisk = file.size();
            if (simple) {
                // Drops "_0" to get the stem, so "…_1" and "…_s" are found next to it.
                const QByteArray stem = name.chopped(2);
                for (const QByteArray& suffix : SimpleSideSuffixes) {
                    struct stat st {
                    };
                    if (present.contains(stem + suffix) &&
                        statRegular(dir.get(), stem + suffix, &st))
                        e.info.sizeOnDisk += st.st_size;
                }
            }
            e.store = i;
            e.name = name;
            e.dev = file.stat().st_dev;
            e.ino = file.stat().st_ino;
            // One URL can appear in several stores, so byUrl keeps every matching entry index.
            snap->byUrl[e.info.url].append(int(snap->entries.size()));
            snap->entries.push_back(std::move(e));
        }
        // The folder descriptors stay open as long as the snapshot does, so deleteOne later works
        // in the same folders that were listed.
        snap->dirs.push_back(std::move(dir));
        snap->parents.push_back(std::move(parent));
    }
    return snap;
}

UrlCacheHandle LinuxUrlCache::findFirst(UrlCacheEntry* entry)
{
    // Handles start at 1, so 0 means no entries; an empty scan is not kept.
    std::shared_ptr<Snapshot> snap = scan();
    if (snap->entries.empty())
        return 0;
    *entry = snap->entries.front().info;
    // Entry 0 has already been returned, so findNext starts at 1.
    snap->next = 1;
    const UrlCacheHandle handle = ++m_lastHandle;
    m_open.emplace(handle, std::move(snap));
    return handle;
}

bool LinuxUrlCache::findNext(UrlCacheHandle handle, UrlCacheEntry* entry)
{
    const auto it = m_open.find(handle);
    if (it == m_open.end())
        return false;
    Snapshot& snap = *it->second;
    if (snap.next >= snap.entries.size())
        return false;
    *entry = snap.entries[snap.next++].info;
    return true;
}

bool LinuxUrlCache::findClose(UrlCacheHandle handle)
{
    return m_open.erase(handle) > 0;
}

bool LinuxUrlCache::deleteEntry(const QByteArray& url)
{
    // The entries listed by the newest open enumeration, else the caches as they are now.
    const std::shared_ptr<Snapshot> snap = m_open.empty() ? scan() : m_open.rbegin()->second;
    const QList<int> matches = snap->byUrl.value(url);
    // No match gives false; the order "deleteOne(...) && all" still tries every match after a
    // failure, e.g. three matches with the second failing are all attempted and false is returned.
    bool all = !matches.isEmpty();
    for (int index : matches)
        all = deleteOne(*snap, snap->entries[size_t(index)]) && all;
    return all;
}

bool LinuxUrlCache::deleteOne(const Snapshot& snap, const Entry& e) const
{
    const CacheStore& store = snap.stores[e.store];
    // A store in use is left alone.
    if (storeLocked(store))
        return false;
    // The folder as it was opened without following links when the entry was listed.
    const int dirFd = snap.dirs[size_t(e.store)].get();
    if (dirFd < 0)
        return false;
    // Only the very file that was listed, still a regular file.
    struct stat st {
    };
    if (!statRegular(dirFd, e.name, &st) || st.st_dev != e.dev || st.st_ino != e.ino)
        return false;
    if (::unlinkat(dirFd, e.name.constData(), 0) != 0)
        return false;
    // The entry file is already gone here; a failed simple side file still makes the result false.
    bool ok = true;
    if (store.format == CacheStore::Format::Simple) {
        const QByteArray stem = e.name.chopped(2);
        for (const QByteArray& suffix : SimpleSideSuffixes)
            ok = unlinkIfRegular(dirFd, stem + suffix) && ok;
    } else if (const int parent = snap.parents[size_t(e.store)].get(); parent >= 0) {
        // Failures to remove the cache2 index files do not change the result.
        for (const QByteArray& index : Cache2IndexFiles)
            unlinkIfRegular(parent, index);
    }
    return ok;
}

std::unique_ptr<IUrlCache> makeUrlCache()
{
    return std::make_unique<LinuxUrlCache>(UrlCacheLocations::fromEnvironment());
}

} // namespace mlw::platform
