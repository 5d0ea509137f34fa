#pragma once

#include "CacheStores.h"
#include "SafeDir.h"
#include "UrlCache.h"

#include <QHash>
#include <map>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace mlw::platform
{

// The user's Chromium-family and Firefox disk caches as one list of entries.
class LinuxUrlCache : public IUrlCache
{
public:
    explicit LinuxUrlCache(UrlCacheLocations where);
    UrlCacheHandle findFirst(UrlCacheEntry* entry) override;
    bool findNext(UrlCacheHandle handle, UrlCacheEntry* entry) override;
    bool findClose(UrlCacheHandle handle) override;
    bool deleteEntry(const QByteArray& url) override;

private:
    struct Entry {
        UrlCacheEntry info;
        int store = 0;
        QByteArray name; // the entry file's name in the store folder
        dev_t dev = 0;   // identity of that file when it was listed
        ino_t ino = 0;
    };
    struct Snapshot {
        QList<CacheStore> stores;
        // Per store, the entries folder and (cache2) its parent, opened once when listed.
        std::vector<Fd> dirs;
        std::vector<Fd> parents;
        std::vector<Entry> entries;
        QHash<QByteArray, QList<int>> byUrl;
        size_t next = 0;
    };

    std::shared_ptr<Snapshot> scan() const;
    bool deleteOne(const Snapshot& snap, const Entry& e) const;

    UrlCacheLocations m_where;
    std::map<UrlCacheHandle, std::shared_ptr<Snapshot>> m_open;
    UrlCacheHandle m_lastHandle = 0;
};

} // namespace mlw::platform
