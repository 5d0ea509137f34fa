// Lists and deletes a synthetic browser cache of real format: N Chromium simple cache entries
// and N Firefox cache2 entries in a temporary $XDG_CACHE_HOME.
//   bench_urlcache [N=10000]
#include "CacheEntryFiles.h"
#include "cache/BrowserCache.h"
#include "core/Services.h"
#include "core/frmStatus.h"
#include "platform/LinuxUrlCache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdio>

using namespace mlw;

namespace
{

// Stops the run through qFatal on an open failure or short write.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// 512 to 4544 bytes of one letter; i = 65 gives 576 bytes of 'n'.
QByteArray body(int i)
{
    return QByteArray(512 + (i % 64) * 64, char('a' + i % 26));
}

// One index file, an empty index-dir folder, and one entry file per URL, named by
// simpleCacheFileName of its key.
void makeChromium(const QString& dir, int count)
{
    QDir().mkpath(dir + "/index-dir");
    write(dir + "/index", test::simpleCacheIndexFile());
    for (int i = 0; i < count; ++i) {
        const QByteArray key =
            "1/0/_dk_http://127.0.0.1 http://127.0.0.1 http://127.0.0.1:18766/r" +
            QByteArray::number(i) + ".js";
        write(dir + '/' + test::simpleCacheFileName(key), test::simpleCacheEntryFile(key, body(i)));
    }
}

void makeFirefox(const QString& dir, int count)
{
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        // Keys differ only by i, so every entry has its own file name and URL.
        const QByteArray key = "O^partitionKey=%28http%2C127.0.0.1%29,:http://127.0.0.1:18766/f" +
                               QByteArray::number(i) + ".css";
        write(dir + '/' + test::cache2FileName(key), test::cache2EntryFile(4, key, body(i)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 10000;
    QTemporaryDir tmp;
    const QString cacheHome = tmp.filePath("cache");
    const platform::UrlCacheLocations where{QFile::encodeName(cacheHome),
                                            QFile::encodeName(tmp.filePath("config")),
                                            QFile::encodeName(tmp.filePath("home"))};
    // Run twice: once for the listing and deleting, again to refill the cache for the full
    // clearing.
    const auto generate = [&] {
        makeChromium(cacheHome + "/chromium/Default/Cache/Cache_Data", count);
        makeFirefox(cacheHome + "/mozilla/firefox/b.default/cache2/entries", count);
    };
    generate();
    std::printf("entries: %d (%d Chromium + %d Firefox)\n", 2 * count, count, count);

    platform::LinuxUrlCache cache(where);
    QElapsedTimer t;

    // Listing: one enumeration over everything.
    t.start();
    platform::UrlCacheEntry e;
    int listed = 0;
    QList<QByteArray> urls;
    const platform::UrlCacheHandle h = cache.findFirst(&e);
    // findFirst returns 0 when nothing is found, and the loop then never runs; otherwise each
    // entry's URL is kept for the deleting.
    for (bool more = h != 0; more; more = cache.findNext(h, &e)) {
        ++listed;
        urls << e.url;
    }
    const qint64 listMs = t.elapsed();
    std::printf("list:   %d entries in %lld ms\n", listed, listMs);

    // Deleting every URL while the enumeration is open (as the clearing does).
    t.start();
    int deleted = 0;
    for (const QByteArray& url : urls)
        deleted += cache.deleteEntry(url) ? 1 : 0;
    // Closed only after the deletes, so the enumeration stays open while they run.
    cache.findClose(h);
    const qint64 deleteMs = t.elapsed();
    std::printf("delete: %d entries in %lld ms\n", deleted, deleteMs);

    // The whole clearing with the status window, on a fresh copy.
    generate();
    // The clearing reaches the cache through services, and the shown status window's label is read
    // afterwards.
    services().urlCache = &cache;
    statusWindow().show();
    t.start();
    ClearBrowserCache();
    const qint64 clearMs = t.elapsed();
    std::printf("ClearBrowserCache: %lld ms (label \"%s\", includes the 0.1 s pause)\n", clearMs,
                qPrintable(statusWindow().lblStatus->text()));
    unloadStatusWindow();
    // Counts only files: the index is a file, index-dir a folder, so a full clearing leaves 1.
    const int left =
        QDir(cacheHome + "/chromium/Default/Cache/Cache_Data").entryList(QDir::Files).size() +
        QDir(cacheHome + "/mozilla/firefox/b.default/cache2/entries").entryList(QDir::Files).size();
    std::printf("files left: %d (the Chromium index)\n", left);
    // Exit code 0 only when every listed entry was deleted and just the index is left.
    return deleted == 2 * count && left == 1 ? 0 : 1;
}
