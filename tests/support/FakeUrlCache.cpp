/*
 * Walks an in-memory cache with numbered handles. findFirst takes a snapshot of the items not yet
 * deleted and opens a Walk; findNext moves through that snapshot until it ends or hits the
 * per-enumeration fetch limit. Deletes count down a lazily built per-URL index, so a walk that is
 * already open still yields deleted entries.
 */
#include "FakeUrlCache.h"

namespace mlw::test
{

void FakeUrlCache::fill(const Item& item, platform::UrlCacheEntry* entry)
{
    entry->url = item.url;
    entry->localFile = item.file;
    entry->sizeOnDisk = item.size;
}

void FakeUrlCache::index()
{
    if (m_indexed)
        return;
    // The index is built once, on the first delete, so items added after that have no count and
    // remaining() drops them.
    for (const Item& i : items)
        ++m_live[i.url];
    m_indexed = true;
}

QList<FakeUrlCache::Item> FakeUrlCache::remaining() const
{
    if (!m_indexed)
        return items;
    QList<Item> left;
    for (const Item& i : items)
        if (m_live.value(i.url) > 0)
            left.append(i);
    return left;
}

platform::UrlCacheHandle FakeUrlCache::findFirst(platform::UrlCacheEntry* entry)
{
    if (onFindFirst)
        onFindFirst();
    const int number = m_enumerations++;
    // Every call uses up an enumeration number, even one that returns no handle. With fetchLimits
    // {2}, the first enumeration yields one entry here and one from findNext, and then fails.
    Walk walk{remaining(), 0, number < fetchLimits.size() ? fetchLimits[number] : -1};
    if (walk.snapshot.isEmpty() || walk.limit == 0)
        return 0;
    fill(walk.snapshot.front(), entry);
    walk.next = 1;
    const platform::UrlCacheHandle handle = ++m_last;
    m_open.emplace(handle, std::move(walk));
    opened.append(handle);
    return handle;
}

bool FakeUrlCache::findNext(platform::UrlCacheHandle handle, platform::UrlCacheEntry* entry)
{
    const auto it = m_open.find(handle);
    if (it == m_open.end())
        return false;
    Walk& walk = it->second;
    // A limit counts the entry findFirst gave, because next already starts at 1.
    if (walk.next >= walk.snapshot.size() || (walk.limit >= 0 && walk.next >= walk.limit))
        return false;
    fill(walk.snapshot[walk.next++], entry);
    return true;
}

bool FakeUrlCache::findClose(platform::UrlCacheHandle handle)
{
    closed.append(handle);
    return m_open.erase(handle) > 0;
}

bool FakeUrlCache::deleteEntry(const QByteArray& url)
{
    if (onDelete)
        onDelete(url);
    deleted.append(url);
    index();
    const auto it = m_live.find(url);
    // Every item with this URL goes at once, so a second delete of the same URL, or of a
    // duplicate, returns false.
    if (it == m_live.end() || *it == 0)
        return false;
    *it = 0;
    return true;
}

} // namespace mlw::test
