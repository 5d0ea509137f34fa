// Lists and deletes a synthetic browser cache of real format: N Chromium simple cache entries
// and N Firefox cache2 entries in a temporary $XDG_CACHE_HOME.
//   bench_urlcache [N=10000]
#include "app/core/Services.h"
#include "app/core/Windows.h"
#include "cache/BrowserCache.h"
#include "platform/LinuxUrlCache.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>

using namespace mlw;

namespace
{

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray body(int i)
{
    return QByteArray(512 + (i % 64) * 64, char('a' + i % 26));
}

void makeChromium(const QString& dir, int count)
{
    QDir().mkpath(dir + "/index-dir");
    write(dir + "/index", QByteArray::fromHex("305c72a71b6dfbfc") + le32(9) + QByteArray(12, '\0'));
    const QByteArray eof = QByteArray::fromHex("d8410d97456ffaf4") + le32(1) + le32(0);
    for (int i = 0; i < count; ++i) {
        const QByteArray key =
            "1/0/_dk_http://127.0.0.1 http://127.0.0.1 http://127.0.0.1:18766/r" +
            QByteArray::number(i) + ".js";
        const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
        const quint64 name = qFromLittleEndian<quint64>(hash.constData());
        const QByteArray b = body(i);
        const QByteArray headers("HTTP/1.1 200 OK\0Cache-Control: max-age=86400\0\0", 46);
        const QByteArray file = QByteArray::fromHex("305c72a71b6dfbfc") + le32(5) +
                                le32(quint32(key.size())) + le32(0) + le32(0) + key + b + eof +
                                le32(quint32(b.size())) + le32(0) + headers + eof +
                                le32(quint32(headers.size())) + le32(0);
        write(dir + '/' + QString::asprintf("%016llx_0", (unsigned long long)name), file);
    }
}

void makeFirefox(const QString& dir, int count)
{
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        const QByteArray key = "O^partitionKey=%28http%2C127.0.0.1%29,:http://127.0.0.1:18766/f" +
                               QByteArray::number(i) + ".css";
        const QByteArray name =
            QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().toUpper();
        const QByteArray b = body(i);
        QByteArray file = b + be32(0x1234) + QByteArray(2, 'h') + be32(4) + be32(1) + be32(0) +
                          be32(0) + be32(0) + be32(0) + be32(quint32(key.size())) + be32(0) + key +
                          '\0' + QByteArray("response-head\0HTTP/1.1 200 OK\r\n\r\n\0", 35) +
                          be32(4) + be32(quint32(b.size()));
        write(dir + '/' + QString::fromLatin1(name), file);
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
    cache.findClose(h);
    const qint64 deleteMs = t.elapsed();
    std::printf("delete: %d entries in %lld ms\n", deleted, deleteMs);

    // The whole clearing with the status window, on a fresh copy.
    generate();
    services().urlCache = &cache;
    statusWindow().show();
    t.start();
    ClearBrowserCache();
    const qint64 clearMs = t.elapsed();
    std::printf("ClearBrowserCache: %lld ms (label \"%s\", includes the 0.1 s pause)\n", clearMs,
                qPrintable(statusWindow().lblStatus->text()));
    unloadStatusWindow();
    const int left =
        QDir(cacheHome + "/chromium/Default/Cache/Cache_Data").entryList(QDir::Files).size() +
        QDir(cacheHome + "/mozilla/firefox/b.default/cache2/entries").entryList(QDir::Files).size();
    std::printf("files left: %d (the Chromium index)\n", left);
    return deleted == 2 * count && left == 1 ? 0 : 1;
}
