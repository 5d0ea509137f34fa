/*
 * Builds, in one temporary folder, the cache, config and home folders that a LinuxUrlCache is
 * pointed at, and copies browser-cache samples into them. locations hands the three folders to the
 * service as local 8-bit paths. service makes a fresh LinuxUrlCache over them, and list walks that
 * cache once with findFirst, findNext and findClose.
 */
#include "CacheHome.h"

#include <QDirIterator>
#include <QFile>

namespace mlw::test
{

CacheHome::CacheHome()
{
    // The three folders must exist before a service is made over them.
    for (const char* d : {"cache", "config", "home"})
        QDir(m_dir.path()).mkpath(d);
}

platform::UrlCacheLocations CacheHome::locations() const
{
    return {QFile::encodeName(cacheHome()), QFile::encodeName(configHome()),
            QFile::encodeName(home())};
}

QString CacheHome::chromiumData(const QString& root, const QString& profile) const
{
    // With the defaults this is <cache>/chromium/Default/Cache/Cache_Data.
    return cacheHome() + '/' + root + '/' + profile + "/Cache/Cache_Data";
}

QString CacheHome::firefoxEntries(const QString& profile) const
{
    return cacheHome() + "/mozilla/firefox/" + profile + "/cache2/entries";
}

QString CacheHome::samplePath(const QString& sample)
{
    // The samples' root comes from the MLW_TEST_DATA environment variable and is read on every
    // call.
    return QString::fromLocal8Bit(qgetenv("MLW_TEST_DATA")) + "/browser-caches/" + sample;
}

bool CacheHome::copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    // Hidden entries are included and . and .. are skipped. The iterator lists one level only;
    // subfolders are handled by recursion.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString target = to + '/' + info.fileName();
        if (info.isDir()) {
            if (!copyTree(info.filePath(), target))
                return false;
        } else {
            // QFile::copy does not overwrite, so copying onto an existing file fails. The walk
            // stops there and leaves whatever was already copied.
            if (!QFile::copy(info.filePath(), target))
                return false;
            // Sets owner read and write on each copy, so the tests can change and delete copies of
            // read-only samples.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    return true;
}

bool CacheHome::copySample(const QString& sample, const QString& to)
{
    const QString from = samplePath(sample);
    // Firefox samples hold the cache2 folder's content, the others a cache folder.
    return QFileInfo(from).isDir() && copyTree(from, to);
}

std::unique_ptr<platform::LinuxUrlCache> CacheHome::service() const
{
    return std::make_unique<platform::LinuxUrlCache>(locations());
}

QList<platform::UrlCacheEntry> CacheHome::list() const
{
    QList<platform::UrlCacheEntry> entries;
    auto cache = service();
    platform::UrlCacheEntry e;
    const platform::UrlCacheHandle h = cache->findFirst(&e);
    // A null handle means there are no entries, and findClose is then not called.
    if (!h)
        return entries;
    // The entry from findFirst is appended before findNext is asked for more.
    do
        entries.append(e);
    while (cache->findNext(h, &e));
    cache->findClose(h);
    return entries;
}

} // namespace mlw::test
