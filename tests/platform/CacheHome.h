#pragma once

#include "platform/LinuxUrlCache.h"

#include <QDir>
#include <QTemporaryDir>

namespace mlw::test
{

// A user's cache, config and home folders in a temporary folder, with the real samples of
// browser caches copied in, and the URL cache service over them.
class CacheHome
{
public:
    CacheHome();
    QString root() const { return m_dir.path(); }
    QString cacheHome() const { return m_dir.filePath("cache"); }
    QString configHome() const { return m_dir.filePath("config"); }
    QString home() const { return m_dir.filePath("home"); }
    platform::UrlCacheLocations locations() const;

    // Where a browser profile keeps its cache entries.
    QString chromiumData(const QString& root = "chromium",
                         const QString& profile = "Default") const;
    QString firefoxEntries(const QString& profile = "t1.default-release") const;
    // Copies a sample folder of MLW_TEST_DATA/browser-caches to `to` (made writable).
    static bool copySample(const QString& sample, const QString& to);
    static bool copyTree(const QString& from, const QString& to);
    static QString samplePath(const QString& sample);

    // Every entry, through one enumeration of a fresh service.
    QList<platform::UrlCacheEntry> list() const;
    std::unique_ptr<platform::LinuxUrlCache> service() const;

private:
    QTemporaryDir m_dir;
};

} // namespace mlw::test
