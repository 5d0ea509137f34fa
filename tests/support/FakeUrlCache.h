#pragma once

#include "platform/UrlCache.h"

#include <QHash>
#include <QList>
#include <functional>
#include <map>

namespace mlw::test
{

// A browser cache in memory: `items` (set them before the first call) less the deleted
// ones. Enumerations walk a copy of what remains, taken by findFirst.
class FakeUrlCache : public platform::IUrlCache
{
public:
    struct Item {
        QByteArray url;
        QByteArray file;
        qint64 size = 0;
    };
    QList<Item> items;
    // Entries that enumeration number i (0-based) yields before a fetch fails; -1 = all.
    QList<int> fetchLimits;

    // What happened.
    QList<platform::UrlCacheHandle> opened;
    QList<platform::UrlCacheHandle> closed;
    QList<QByteArray> deleted;
    // Called at the start of each findFirst and before each delete (e.g. to look at the
    // status window in the middle).
    std::function<void()> onFindFirst;
    std::function<void(const QByteArray& url)> onDelete;

    platform::UrlCacheHandle findFirst(platform::UrlCacheEntry* entry) override;
    bool findNext(platform::UrlCacheHandle handle, platform::UrlCacheEntry* entry) override;
    bool findClose(platform::UrlCacheHandle handle) override;
    bool deleteEntry(const QByteArray& url) override;

    int openCount() const { return int(m_open.size()); }
    // The items not deleted yet.
    QList<Item> remaining() const;

private:
    struct Walk {
        QList<Item> snapshot;
        int next = 0;
        int limit = -1;
    };
    static void fill(const Item& item, platform::UrlCacheEntry* entry);
    void index();
    std::map<platform::UrlCacheHandle, Walk> m_open;
    QHash<QByteArray, int> m_live; // URL -> number of items not deleted
    bool m_indexed = false;
    platform::UrlCacheHandle m_last = 0;
    int m_enumerations = 0;
};

} // namespace mlw::test
