/*
 * Tests listing and deleting URL cache entries, using sample Chromium simple caches and Firefox
 * cache2 folders copied into a throwaway home built by CacheHome. Each test copies the samples it
 * needs into browser profile locations. It then checks home.list(), which gives each entry's URL,
 * local file and size on disk, and the service's deleteEntry, findFirst, findNext and findClose.
 * Damaged files, links, fifos, junk names and browser lock files check what gets listed, what is
 * refused and which files must stay on disk untouched.
 */
#include "CacheHome.h"

#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mlw;
using platform::UrlCacheEntry;
using test::CacheHome;

namespace
{

// URLs in the samples start with this origin; local() puts it in front of bare paths so the rows
// below stay short.
const char* const Host = "http://127.0.0.1:18766/";

// Keeps only the URL of each entry, in listing order, so a whole listing can be compared with one
// QCOMPARE.
QList<QByteArray> urlsOf(const QList<UrlCacheEntry>& entries)
{
    QList<QByteArray> urls;
    for (const UrlCacheEntry& e : entries)
        urls << e.url;
    return urls;
}

QList<QByteArray> local(std::initializer_list<const char*> paths)
{
    QList<QByteArray> urls;
    for (const char* p : paths)
        urls << (QByteArray(p).startsWith("http") || QByteArray(p).contains(':') || !*p
                     ? QByteArray(p)
                     : Host + QByteArray(p));
    return urls;
}

QString cache2Of(const QString& entries)
{
    return QFileInfo(entries).path();
}

// Creates missing parent folders first and truncates any old content; true only when every byte
// was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Gives an empty array both for a file that cannot be opened and for an empty one, so the
// comparisons treat the two alike.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The zeroed buffer and the size minus one keep a terminating NUL even when the host name is cut
// short.
QByteArray hostName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// A process id that is not in use.
qint64 deadPid()
{
    QProcess p;
    p.start("true", {});
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}

} // namespace

// Each test constructs its own CacheHome and copies into it only the samples it needs.
class tst_UrlCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void samples_data();
    void samples();
    void codeCacheSkipped();
    void everyProfileInOneList();
    void deleteByUrl();
    void deleteUnreadableByEmptyUrl();
    void damaged_data();
    void damaged();
    void lockRefusal_data();
    void lockRefusal();
    void snapshot();
};

void tst_UrlCache::initTestCase()
{
    // Stops the run at once when the sample folder cannot be found, since every test below copies
    // from it.
    QVERIFY2(QFileInfo(CacheHome::samplePath("chromium156-simple")).isDir(),
             "MLW_TEST_DATA must name the folder tests/data");
}

void tst_UrlCache::samples_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QList<QByteArray>>("urls"); // in the order of the file names

    // Chromium rows list URLs in the order of their entry file names, not page order; img.png?v=2
    // and img.png are separate entries.
    QTest::newRow("chromium") << "chromium156-simple"
                              << local({"page2.html", "index.html", "favicon.ico", "img.png?v=2",
                                        "blob.bin", "style.css", "app.js", "img.png"});
    // The partitioned samples also hold entries whose URLs name localhost; local() leaves those
    // whole because they start with http.
    QTest::newRow("chromium partitioned")
        << "chromium156-simple-partitioned"
        << local({"index.html", "http://localhost:18766/style.css", "favicon.ico", "img.png?v=2",
                  "blob.bin", "http://localhost:18766/page2.html", "page3.html",
                  "http://localhost:18766/img.png?v=2", "style.css", "app.js", "img.png"});
    QTest::newRow("firefox") << "firefox153esr-cache2"
                             << local({"index.html", "style.css", "app.js", "blob.bin", "img.png"});
    // style.css appears twice in this sample, as two entries for one URL, which deleteByUrl relies
    // on.
    QTest::newRow("firefox partitioned")
        << "firefox153esr-cache2-partitioned"
        << local({"http://localhost:18766/page2.html", "index.html", "page2.html", "many2.html",
                  "http://localhost:18766/img.png?v=2", "style.css", "style.css", "app.js",
                  "page3.html", "many.html", "favicon.ico", "blob.bin", "about:home", "img.png?v=2",
                  "img.png", "http://localhost:18766/style.css"});
    // All five entries of the encrypted sample are listed as unreadable, each with an empty URL.
    QTest::newRow("firefox encrypted")
        << "firefox153esr-cache2-encrypted" << local({"", "", "", "", ""});
}

void tst_UrlCache::samples()
{
    QFETCH(QString, sample);
    QFETCH(QList<QByteArray>, urls);
    CacheHome home;
    const bool chromium = sample.startsWith("chromium");
    // Chromium entries sit directly in the data folder, while Firefox entries sit in an entries
    // subfolder, so the Firefox sample is copied one level up.
    const QString folder = chromium ? home.chromiumData() : home.firefoxEntries();
    QVERIFY(CacheHome::copySample(sample, chromium ? folder : cache2Of(folder)));

    const QList<UrlCacheEntry> entries = home.list();
    QCOMPARE(urlsOf(entries), urls);
    // The sorted plain file names minus index must line up one to one with the listing, so list()
    // reports a folder's entries in file name order, each localFile naming its own file.
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    names.removeAll("index");
    for (int i = 0; i < entries.size(); ++i) {
        const QFileInfo file(QFile::decodeName(entries[i].localFile));
        QCOMPARE(file.filePath(), folder + '/' + names.value(i));
        // These samples have no side files, so the size on disk is just the size of the entry
        // file.
        QCOMPARE(entries[i].sizeOnDisk, file.size());
    }
}

void tst_UrlCache::codeCacheSkipped()
{
    CacheHome home;
    // The code cache beside the HTTP cache is not looked at...
    const QString profile = home.cacheHome() + "/chromium/Default";
    // With a code cache sample in the Default profile's Code Cache/js folder, list() still gives
    // only the 8 entries of chromium156-simple.
    QVERIFY(CacheHome::copySample("chromium156-codecache-js", profile + "/Code Cache/js"));
    QVERIFY(CacheHome::copySample("chromium156-simple", home.chromiumData()));
    QCOMPARE(home.list().size(), 8);
    // ...and where its entries stand in a cache folder, they are not HTTP entries.
    QVERIFY(CacheHome::copySample("chromium156-codecache-js", home.chromiumData("chromium", "P2")));
    // Putting the code cache sample where profile P2's HTTP cache would be still adds nothing.
    QCOMPARE(home.list().size(), 8);
}

void tst_UrlCache::everyProfileInOneList()
{
    CacheHome home;
    // A profile folder outside the home, reachable only through the absolute Path written to
    // profiles.ini.
    const QString abs = home.root() + "/elsewhere/profile";
    QVERIFY(CacheHome::copySample("chromium156-simple", home.chromiumData()));
    QVERIFY(
        CacheHome::copySample("chromium156-simple", home.chromiumData("chromium", "Profile 1")));
    QVERIFY(CacheHome::copySample("chromium156-simple", home.chromiumData("google-chrome")));
    QVERIFY(CacheHome::copySample("chromium156-simple",
                                  home.chromiumData("BraveSoftware/Brave-Browser")));
    QVERIFY(CacheHome::copySample("firefox153esr-cache2", cache2Of(home.firefoxEntries())));
    // A profile given by its path keeps its cache inside.
    QVERIFY(CacheHome::copySample("firefox153esr-cache2", abs + "/cache2"));
    // IsRelative=0 makes Path an absolute folder, the abs profile filled just above.
    QVERIFY(writeFile(home.home() + "/.mozilla/firefox/profiles.ini",
                      "[Profile0]\nName=x\nIsRelative=0\nPath=" + QFile::encodeName(abs) +
                          "\n\n[General]\nVersion=2\n"));
    // Not caches: an unknown browser folder, a folder without a simple cache index.
    QVERIFY(CacheHome::copySample("chromium156-simple", home.chromiumData("otherbrowser")));
    QVERIFY(CacheHome::copySample("chromium156-simple", home.chromiumData("chromium", "P3")));
    // Without its index file, P3's folder is not taken as a cache.
    QVERIFY(QFile::remove(home.chromiumData("chromium", "P3") + "/index"));

    const QList<UrlCacheEntry> entries = home.list();
    // Four Chromium caches (chromium's Default and Profile 1, google-chrome, Brave) of 8 entries
    // each, plus two Firefox caches of 5, make 42; otherbrowser and P3 add nothing.
    QCOMPARE(entries.size(), 4 * 8 + 2 * 5);
    // The default Chromium cache comes first and the absolute Firefox profile comes last in the
    // single list.
    QVERIFY(entries.back().localFile.startsWith(QFile::encodeName(abs)));
    QVERIFY(entries.front().localFile.startsWith(QFile::encodeName(home.chromiumData())));
}

void tst_UrlCache::deleteByUrl()
{
    CacheHome home;
    const QString chromium = home.chromiumData();
    const QString firefox = home.firefoxEntries();
    QVERIFY(CacheHome::copySample("chromium156-simple", chromium));
    QVERIFY(CacheHome::copySample("firefox153esr-cache2-partitioned", cache2Of(firefox)));
    // An entry with its other files; Firefox's index files, which it rebuilds.
    QVERIFY(writeFile(chromium + "/b1b75d2090a2f8ad_1", QByteArray(100, 'x')));
    QVERIFY(writeFile(chromium + "/b1b75d2090a2f8ad_s", QByteArray(50, 'x')));
    QVERIFY(writeFile(cache2Of(firefox) + "/index", "idx"));
    QVERIFY(writeFile(cache2Of(firefox) + "/index.log", "log"));
    // Chromium's own index files are read now so they can be shown unchanged after the deletion.
    const QByteArray index = readFile(chromium + "/index");
    const QByteArray realIndex = readFile(chromium + "/index-dir/the-real-index");

    const QByteArray style = Host + QByteArray("style.css");
    const QList<UrlCacheEntry> before = home.list();
    // 8 Chromium entries and 16 Firefox ones, as the samples_data rows list them.
    QCOMPARE(before.size(), 8 + 16);
    for (const UrlCacheEntry& e : before)
        if (e.localFile.endsWith("b1b75d2090a2f8ad_0"))
            QCOMPARE(e.sizeOnDisk, QFileInfo(chromium + "/b1b75d2090a2f8ad_0").size() + 150);

    auto cache = home.service();
    // deleteEntry removes the entries with exactly this URL in every cache and reports true when
    // it removed something.
    QVERIFY(cache->deleteEntry(style));
    // One Chromium entry with all its files, two Firefox entries (two keys, one URL).
    for (const char* gone : {"b1b75d2090a2f8ad_0", "b1b75d2090a2f8ad_1", "b1b75d2090a2f8ad_s"})
        QVERIFY2(!QFile::exists(chromium + '/' + gone), gone);
    QVERIFY(!QFile::exists(firefox + "/6A05034FD8A50A87E57832C187041E58C3BA562D"));
    QVERIFY(!QFile::exists(firefox + "/616FD20CEB21E97BEEAE8DAB1DCAB4AF34C728C5"));
    // Firefox's index and index.log go along with the entries, while both of Chromium's index
    // files stay byte for byte.
    QVERIFY(!QFile::exists(cache2Of(firefox) + "/index"));
    QVERIFY(!QFile::exists(cache2Of(firefox) + "/index.log"));
    QCOMPARE(readFile(chromium + "/index"), index);
    QCOMPARE(readFile(chromium + "/index-dir/the-real-index"), realIndex);

    const QList<UrlCacheEntry> after = home.list();
    // Three fewer entries: one Chromium and two Firefox; the localhost style.css, a different URL,
    // stays.
    QCOMPARE(after.size(), before.size() - 3);
    QVERIFY(!urlsOf(after).contains(style));
    QVERIFY(urlsOf(after).contains("http://localhost:18766/style.css"));

    QVERIFY(!cache->deleteEntry(style)); // gone already
    QVERIFY(!cache->deleteEntry("http://nowhere.test/"));
    // An empty URL selects only unreadable entries, and these samples have none, so all three
    // calls change nothing.
    QVERIFY(!cache->deleteEntry(""));
    QCOMPARE(home.list().size(), after.size());
}

void tst_UrlCache::deleteUnreadableByEmptyUrl()
{
    CacheHome home;
    QVERIFY(
        CacheHome::copySample("firefox153esr-cache2-encrypted", cache2Of(home.firefoxEntries())));
    QVERIFY(CacheHome::copySample("firefox153esr-cache2", cache2Of(home.firefoxEntries("t2"))));
    // Five unreadable entries in the default profile and five readable ones in profile t2.
    QCOMPARE(home.list().size(), 10);
    // The empty URL selects every entry without a URL, which empties the encrypted profile's
    // entries folder and leaves t2's entries in place.
    QVERIFY(home.service()->deleteEntry(""));
    QVERIFY(QDir(home.firefoxEntries()).isEmpty());
    QCOMPARE(home.list().size(), 5);
}

// Each row damages copies of a Chromium and a Firefox cache, lists them and deletes every
// listed URL. `listed` entries must be seen, `unreadable` of them without URL; the files
// the damage planted (and what links point at) must stay.
void tst_UrlCache::damaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("unreadable");
    // 13 is the 8 Chromium entries plus the 5 Firefox ones; an entry truncated, emptied or
    // corrupted is still listed but has no URL, so there are 2 unreadable ones, one per browser.
    QTest::newRow("truncated") << "truncated" << 13 << 2;
    QTest::newRow("empty files") << "empty" << 13 << 2;
    QTest::newRow("wrong magic") << "magic" << 13 << 2;
    QTest::newRow("unknown version") << "version" << 13 << 2;
    QTest::newRow("key past the end") << "keysize" << 13 << 2;
    // Planted links, fifos, folders and misnamed copies are not taken as entries at all, so the
    // count stays 13 with none unreadable.
    QTest::newRow("link planted as an entry") << "link" << 13 << 0;
    QTest::newRow("fifo named as an entry") << "fifo" << 13 << 0;
    QTest::newRow("folder named as an entry") << "folder" << 13 << 0;
    QTest::newRow("junk names") << "junk" << 13 << 0;
    // With both cache folders replaced by links, nothing under them is listed.
    QTest::newRow("cache folders are links") << "folderlink" << 0 << 0;
}

void tst_UrlCache::damaged()
{
    QFETCH(QString, damage);
    QFETCH(int, listed);
    QFETCH(int, unreadable);
    CacheHome home;
    const QString chromium = home.chromiumData();
    const QString firefox = home.firefoxEntries();
    const QString outside = home.root() + "/outside";
    QVERIFY(CacheHome::copySample("chromium156-simple", chromium));
    QVERIFY(CacheHome::copySample("firefox153esr-cache2", cache2Of(firefox)));
    QVERIFY(CacheHome::copySample("chromium156-simple", outside + "/chromium"));
    QVERIFY(CacheHome::copySample("firefox153esr-cache2", outside + "/firefox"));
    const QString cEntry = chromium + "/1b136f6e4c3650c2_0";
    const QString fEntry = firefox + "/27E3F0D9699392D0B4400C7A36C5E253F4BAF74D";
    QStringList mustStay; // files that no deletion may touch

    // Writes bytes over the file at an offset; a negative offset counts back from the end, so -8
    // writes the last eight bytes.
    const auto patch = [](const QString& path, qint64 at, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(at >= 0 ? at : f.size() + at));
        QVERIFY(f.write(bytes) == bytes.size());
    };
    if (damage == "truncated") {
        QVERIFY(QFile::resize(cEntry, 40));
        QVERIFY(QFile::resize(fEntry, 600));
    } else if (damage == "empty") {
        QVERIFY(QFile::resize(cEntry, 0));
        QVERIFY(QFile::resize(fEntry, 0));
    } else if (damage == "magic") {
        patch(cEntry, 0, "XXXXXXXX");
        patch(fEntry, -8, QByteArray("\0\0\0\4\0\0\xff\xff", 8)); // data size past the end
    } else if (damage == "version") {
        patch(cEntry, 8, QByteArray("\7\0\0\0", 4));
        patch(fEntry, -8, QByteArray("\0\0\0\3", 4)); // trailer of another version
    } else if (damage == "keysize") {
        patch(cEntry, 12, QByteArray("\xff\xff\xff\x00", 4));
        // The key size word of the metadata header (342 data bytes, one chunk hash).
        patch(fEntry, 342 + 4 + 2 + 24, QByteArray("\x00\x7f\xff\xff", 4));
    } else if (damage == "link") {
        // Links named as entries, to valid entries outside the cache.
        QVERIFY(QFile::link(outside + "/chromium/1b136f6e4c3650c2_0",
                            chromium + "/0123456789abcdef_0"));
        QVERIFY(QFile::link(outside + "/firefox/entries/27E3F0D9699392D0B4400C7A36C5E253F4BAF74D",
                            firefox + "/0123456789ABCDEF0123456789ABCDEF01234567"));
        // A link named as the _1 side file of a real entry, pointing at an entry outside the
        // cache: deleting b1b75d2090a2f8ad_0 must leave both the link and its target.
        QVERIFY(QFile::link(outside + "/chromium/b1b75d2090a2f8ad_0",
                            chromium + "/b1b75d2090a2f8ad_1"));
        mustStay << outside + "/chromium/1b136f6e4c3650c2_0"
                 << outside + "/firefox/entries/27E3F0D9699392D0B4400C7A36C5E253F4BAF74D"
                 << outside + "/chromium/b1b75d2090a2f8ad_0" << chromium + "/0123456789abcdef_0"
                 << chromium + "/b1b75d2090a2f8ad_1";
    } else if (damage == "fifo") {
        // Fifos under entry names must be neither listed nor removed.
        QVERIFY(mkfifo(QFile::encodeName(chromium + "/0123456789abcdef_0"), 0600) == 0);
        QVERIFY(mkfifo(QFile::encodeName(firefox + "/0123456789ABCDEF0123456789ABCDEF01234567"),
                       0600) == 0);
        mustStay << chromium + "/0123456789abcdef_0"
                 << firefox + "/0123456789ABCDEF0123456789ABCDEF01234567";
    } else if (damage == "folder") {
        // The folder holds a file x, so its survival shows the folder was not removed recursively.
        QVERIFY(QDir().mkpath(chromium + "/0123456789abcdef_0/x"));
        QVERIFY(QDir().mkpath(firefox + "/0123456789ABCDEF0123456789ABCDEF01234567"));
        mustStay << chromium + "/0123456789abcdef_0/x";
    } else if (damage == "junk") {
        // Valid entries under names of no entry.
        for (const char* name : {"junk", "0123456789ABCDEF_0", "0123456789abcdef_0.bak",
                                 "0123456789abcdef_1", "0123456789abcde_0", "index-dir2"}) {
            // Each name differs from a real entry name in case, suffix or digit count, or is a _1
            // file with no _0 beside it; copies of valid entries under these names must be neither
            // listed nor deleted.
            QVERIFY(QFile::copy(cEntry, chromium + '/' + name));
            mustStay << chromium + '/' + name;
        }
        for (const char* name : {"junk", "27e3f0d9699392d0b4400c7a36c5e253f4baf74d",
                                 "27E3F0D9699392D0B4400C7A36C5E253F4BAF74", ".hidden"}) {
            QVERIFY(QFile::copy(fEntry, firefox + '/' + name));
            mustStay << firefox + '/' + name;
        }
        // A copy of a valid entry in a doomed subfolder of the cache folder must also be ignored.
        QVERIFY(QDir().mkpath(cache2Of(firefox) + "/doomed"));
        QVERIFY(QFile::copy(fEntry, cache2Of(firefox) + "/doomed/1"));
        mustStay << cache2Of(firefox) + "/doomed/1";
    } else if (damage == "folderlink") {
        // Both cache folders become links to the copies outside the home; list() does not follow
        // them, so the deletion loop gets nothing to delete.
        QVERIFY(QDir(chromium).removeRecursively());
        QVERIFY(QFile::link(outside + "/chromium", chromium));
        QVERIFY(QDir(firefox).removeRecursively());
        QVERIFY(QFile::link(outside + "/firefox/entries", firefox));
        mustStay << outside + "/chromium/1b136f6e4c3650c2_0"
                 << outside + "/firefox/entries/27E3F0D9699392D0B4400C7A36C5E253F4BAF74D";
    }

    // Every listed URL is deleted, the empty one included for unreadable entries, and nothing may
    // be left to list.
    const QList<UrlCacheEntry> entries = home.list();
    QCOMPARE(entries.size(), listed);
    QCOMPARE(urlsOf(entries).count(QByteArray()), unreadable);
    auto cache = home.service();
    for (const UrlCacheEntry& e : entries)
        cache->deleteEntry(e.url);
    QVERIFY(home.list().isEmpty());
    // isSymLink is asked first because exists() follows links and would miss a link whose target
    // is gone.
    for (const QString& path : mustStay)
        QVERIFY2(QFileInfo(path).isSymLink() || QFileInfo::exists(path), qPrintable(path));
    // What the links point at is intact.
    QCOMPARE(readFile(outside + "/chromium/1b136f6e4c3650c2_0"),
             readFile(CacheHome::samplePath("chromium156-simple") + "/1b136f6e4c3650c2_0"));
    // The outside Firefox copy still holds all 5 of its entry files.
    QCOMPARE(QDir(outside + "/firefox/entries").entryList(QDir::Files).size(), 5);
}

void tst_UrlCache::lockRefusal_data()
{
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("lock");
    QTest::addColumn<bool>("deleted");
    // For Chromium, live names this host and this running process, foreign names another host, and
    // stale names this host and an exited process; live and foreign refuse the deletion, stale and
    // none allow it.
    QTest::newRow("chromium running") << "chromium"
                                      << "live" << false;
    QTest::newRow("chromium on another host") << "chromium"
                                              << "foreign" << false;
    QTest::newRow("chromium lock left by a crash") << "chromium"
                                                   << "stale" << true;
    QTest::newRow("chromium closed") << "chromium"
                                     << "none" << true;
    QTest::newRow("brave running") << "brave"
                                   << "live" << false;
    // For Firefox, live is a held lock on .parentlock, stale is the file present but unlocked, and
    // none means no file at all.
    QTest::newRow("firefox running") << "firefox"
                                     << "live" << false;
    QTest::newRow("firefox running, legacy profile folder") << "firefox-legacy"
                                                            << "live" << false;
    QTest::newRow("firefox closed") << "firefox"
                                    << "stale" << true;
    QTest::newRow("firefox without lock file") << "firefox"
                                               << "none" << true;
}

void tst_UrlCache::lockRefusal()
{
    QFETCH(QString, browser);
    QFETCH(QString, lock);
    QFETCH(bool, deleted);
    CacheHome home;
    const bool firefox = browser.startsWith("firefox");
    const QString root = browser == "brave" ? "BraveSoftware/Brave-Browser" : "chromium";
    const QString folder = firefox ? home.firefoxEntries() : home.chromiumData(root);
    QVERIFY(CacheHome::copySample(firefox ? "firefox153esr-cache2" : "chromium156-simple",
                                  firefox ? cache2Of(folder) : folder));
    int lockFd = -1;
    if (firefox) {
        // Firefox profiles are looked for both under the config home and under ~/.mozilla, and a
        // lock is honoured in either place.
        const QString profile = browser == "firefox-legacy"
                                    ? home.home() + "/.mozilla/firefox/t1.default-release"
                                    : home.configHome() + "/mozilla/firefox/t1.default-release";
        QVERIFY(QDir().mkpath(profile));
        if (lock != "none") {
            // The lock file is created whenever lock is not none, so stale tests a lock file that
            // nobody holds.
            lockFd = open(QFile::encodeName(profile + "/.parentlock"), O_RDWR | O_CREAT, 0600);
            QVERIFY(lockFd >= 0);
            // An open-file-description lock conflicts even with this process's own query,
            // as Firefox's lock (another process) would.
            struct flock fl {
            };
            // A zeroed flock with l_start and l_len of 0 covers the whole file, and its l_pid of 0
            // is what F_OFD_SETLK requires.
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (lock == "live")
                QVERIFY(fcntl(lockFd, F_OFD_SETLK, &fl) == 0);
        }
    } else if (lock != "none") {
        const QString dir = home.configHome() + '/' + root;
        QVERIFY(QDir().mkpath(dir));
        // Chromium's SingletonLock is a symlink whose target text reads host-pid; live uses this
        // host and the test's own pid, which is surely running.
        QByteArray target =
            hostName() + '-' + QByteArray::number(QCoreApplication::applicationPid());
        if (lock == "foreign")
            target = "some-other-host-" + QByteArray::number(QCoreApplication::applicationPid());
        if (lock == "stale")
            target = hostName() + '-' + QByteArray::number(deadPid());
        // symlink() stores the target as plain text, so the target need not exist.
        QVERIFY(symlink(target.constData(), QFile::encodeName(dir + "/SingletonLock")) == 0);
    }

    auto cache = home.service();
    const QByteArray url = Host + QByteArray("index.html");
    // A refused deletion leaves the count as it was, and an allowed one removes exactly the one
    // index.html entry.
    const int before = home.list().size();
    QCOMPARE(cache->deleteEntry(url), deleted);
    QCOMPARE(home.list().size(), deleted ? before - 1 : before);
    if (lockFd >= 0) {
        close(lockFd); // the browser ends: now it can go
        // Once the lock is released, a refused URL can be deleted; a URL already deleted the first
        // time is gone and now gives false; either way the result flips.
        QVERIFY(cache->deleteEntry(url) != deleted);
    }
}

void tst_UrlCache::snapshot()
{
    CacheHome home;
    auto cache = home.service();
    UrlCacheEntry e;
    QCOMPARE(cache->findFirst(&e), platform::UrlCacheHandle(0)); // nothing yet

    QVERIFY(CacheHome::copySample("chromium156-simple", home.chromiumData()));
    // findFirst fills e with the first entry and returns a nonzero handle for the rest of the
    // walk.
    const platform::UrlCacheHandle h = cache->findFirst(&e);
    QVERIFY(h != 0);
    const QByteArray first = e.url;
    // Changes after the first call do not change the walk.
    QVERIFY(QFile::remove(home.chromiumData() + "/caade86c3bd55f62_0"));
    int walked = 1;
    while (cache->findNext(h, &e))
        ++walked;
    QCOMPARE(walked, 8);
    QCOMPARE(e.url, Host + QByteArray("img.png")); // listed though gone now
    // The walk still lists it, but deleting it finds no file and gives false.
    QVERIFY(!cache->deleteEntry(e.url));

    // A second enumeration sees the change and walks on its own.
    const platform::UrlCacheHandle h2 = cache->findFirst(&e);
    // A new walk gets its own handle and starts again at the first entry.
    QVERIFY(h2 != 0 && h2 != h);
    QCOMPARE(e.url, first);
    // A handle closes only once; after that findNext on it fails at once, and h2 is not disturbed.
    QVERIFY(cache->findClose(h));
    QVERIFY(!cache->findClose(h));
    QVERIFY(!cache->findNext(h, &e));
    int walked2 = 1;
    while (cache->findNext(h2, &e))
        ++walked2;
    // Seven: the removed entry is no longer seen by a walk started after the removal.
    QCOMPARE(walked2, 7);
    QVERIFY(!cache->findNext(h2, &e));
    QVERIFY(cache->findClose(h2));
    // Handle 0 never walks.
    QVERIFY(!cache->findNext(0, &e));
}

QTEST_GUILESS_MAIN(tst_UrlCache)
#include "tst_urlcache.moc"
