/*
 * Tests ClearBrowserCache and the cache enumeration helpers against a FakeUrlCache installed in
 * services(), with the status window shown. Clearing runs two enumeration passes, each with its
 * own handle. The first adds up local file sizes for the label, and the second deletes each entry
 * while moving the progress bar. The fake's onFindFirst hook records the label at each pass start,
 * and onDelete records the bar at each delete. The rounding of addKilobytes and the formatting of
 * megabytesText are tested apart.
 */
#include "FakeUrlCache.h"
#include "Fakes.h"
#include "cache/BrowserCache.h"
#include "cache/CacheEnum.h"
#include "core/Services.h"
#include "core/frmStatus.h"

#include <QLabel>
#include <QProgressBar>
#include <QtTest>

using namespace mlw;
using test::FakeUrlCache;

// Sizes of the entries' local files; NoFile: the entry has none, Missing: it names a
// file that does not exist.
using Sizes = QList<qint64>;
// Negative, so neither can be taken for a real size. makeEntries creates a file only for sizes of
// zero or more, and it gives Missing a path but no file.
constexpr qint64 NoFile = -1;
constexpr qint64 Missing = -2;
using Floats = QList<float>;

// The bar's value at `position` of `count`, as the clearing computes it.
float percent(int position, int count)
{
    return float(double(position) / double(count) * 100.0);
}

class tst_BrowserCache : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clear_data();
    void clear();
    void handleClosedOncePerPass();
    void failedFetchEndsOnlyThatPass();
    void positionStopsAt32767();
    void enumerationAccessors();
    void addKilobytes_data();
    void addKilobytes();
    void megabytesText_data();
    void megabytesText();

private:
    // Fills the fake with one entry per size (files made in a temporary folder).
    void makeEntries(const Sizes& sizes);
    // Runs the clearing; returns the bar's value at each delete, repeats dropped.
    Floats runClear();

    std::unique_ptr<test::TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    FakeUrlCache m_cache;
    QStringList m_labels; // the status label at each enumeration start
};

void tst_BrowserCache::init()
{
    m_env = std::make_unique<test::TestEnvironment>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The fake is a member, not rebuilt per test, so assigning a new one clears last test's items
    // and records.
    m_cache = FakeUrlCache();
    m_labels.clear();
    // Fires once per pass start, so a full clear records two labels.
    m_cache.onFindFirst = [this] { m_labels << statusWindow().lblStatus->text(); };
    services().urlCache = &m_cache;
    // ClearBrowserCache writes to the status window's label and bar.
    statusWindow().show();
}

void tst_BrowserCache::cleanup()
{
    unloadStatusWindow();
    m_env.reset();
}

void tst_BrowserCache::makeEntries(const Sizes& sizes)
{
    // The URL and file name both come from the entry's index, so entries stay distinct and
    // ordered.
    for (int i = 0; i < sizes.size(); ++i) {
        FakeUrlCache::Item item;
        item.url = "http://example.test/" + QByteArray::number(i);
        const QString path = m_dir->filePath(QString::number(i));
        if (sizes[i] >= 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(sizes[i]));
        }
        if (sizes[i] != NoFile)
            item.file = QFile::encodeName(path);
        m_cache.items.append(item);
    }
}

Floats tst_BrowserCache::runClear()
{
    Floats values;
    // Captures `values` by reference and is replaced on each call, so it is never used after
    // runClear returns.
    m_cache.onDelete = [&](const QByteArray&) {
        const float v = progressBarValue(*statusWindow().pbStatus);
        // Equal neighbours are dropped, so the list holds only the bar's moves.
        if (values.isEmpty() || values.back() != v)
            values.append(v);
    };
    ClearBrowserCache();
    return values;
}

void tst_BrowserCache::clear_data()
{
    QTest::addColumn<Sizes>("sizes");
    QTest::addColumn<QString>("megabytes");
    QTest::addColumn<Floats>("bar");

    QTest::newRow("512, 1024, 1536 bytes")
        << Sizes{512, 1024, 1536} << "0.00" << Floats{percent(1, 3), percent(2, 3), 100.f};
    QTest::newRow("entries without a local file count for the bar only")
        << Sizes{NoFile, 2048 * 1024, Missing, NoFile} << "2.00" << Floats{25.f, 50.f, 75.f, 100.f};
    QTest::newRow("empty cache") << Sizes{} << "0.00" << Floats{};
    QTest::newRow("one entry") << Sizes{1536 * 1024} << "1.50" << Floats{100.f};
    // The bar moves only when more than 2 points ahead: with 128 entries (exact binary
    // fractions) every third one, and it ends short of 100.
    Floats steps{0.f};
    for (int p = 3; p <= 128; p += 3)
        steps << percent(p, 128);
    QTest::newRow("128 entries") << Sizes(128, NoFile) << "0.00" << steps;
}

void tst_BrowserCache::clear()
{
    QFETCH(Sizes, sizes);
    QFETCH(QString, megabytes);
    QFETCH(Floats, bar);
    makeEntries(sizes);
    const QList<FakeUrlCache::Item> items = m_cache.items;

    const Floats values = runClear();

    // The label uses the system locale's decimal point, so the expected text swaps the point.
    const QString deleting =
        QStringLiteral("Deleting IE Cache... (%1 MB)")
            .arg(QString(megabytes).replace('.', QLocale::system().decimalPoint()));
    QCOMPARE(m_labels, (QStringList{"Loading IE Cache...", deleting}));
    QCOMPARE(statusWindow().lblStatus->text(), deleting);
    QCOMPARE(values, bar);
    // The widget keeps an int, so it holds the last float value rounded.
    QCOMPARE(statusWindow().pbStatus->value(), bar.isEmpty() ? 0 : qRound(bar.back()));
    QList<QByteArray> urls;
    for (const FakeUrlCache::Item& i : items)
        urls << i.url;
    // Entries are deleted in the order they were listed.
    QCOMPARE(m_cache.deleted, urls);
    QVERIFY(m_cache.remaining().isEmpty());
}

void tst_BrowserCache::handleClosedOncePerPass()
{
    makeEntries({10, 20});
    ClearBrowserCache();
    // One handle per pass, each closed, in the order opened.
    QCOMPARE(m_cache.opened.size(), 2);
    QCOMPARE(m_cache.closed, m_cache.opened);
    QCOMPARE(m_cache.openCount(), 0);

    // Empty: nothing opened, nothing closed.
    FakeUrlCache empty;
    services().urlCache = &empty;
    ClearBrowserCache();
    QVERIFY(empty.opened.isEmpty());
    QVERIFY(empty.closed.isEmpty());
}

void tst_BrowserCache::failedFetchEndsOnlyThatPass()
{
    makeEntries({1024, 1024, 1024});
    // The measuring pass sees one entry, the deleting pass all three: the bar could only
    // go past its end, so it stays at 100.
    m_cache.fetchLimits = {1, -1};
    const Floats values = runClear();
    QCOMPARE(m_labels.value(1), QStringLiteral("Deleting IE Cache... (0.00 MB)"));
    QCOMPARE(values, (Floats{100.f}));
    QCOMPARE(m_cache.deleted.size(), 3);
    QCOMPARE(m_cache.closed, m_cache.opened);

    // And the other way round: deleting stops after the first entry.
    cleanup();
    init();
    makeEntries({1024, 1024, 1024});
    m_cache.fetchLimits = {-1, 1};
    // The count is 3, so the one delete leaves the bar at a third.
    QCOMPARE(runClear(), (Floats{percent(1, 3)}));
    QCOMPARE(m_cache.deleted.size(), 1);
    QCOMPARE(m_cache.closed, m_cache.opened);
}

void tst_BrowserCache::positionStopsAt32767()
{
    // Well past 32767, the largest qint16, where the clearing's position stops counting.
    const int count = 40000;
    m_cache.items.resize(count);
    for (int i = 0; i < count; ++i)
        m_cache.items[i].url = QByteArray::number(i);
    QList<float> atDelete;
    atDelete.reserve(count);
    m_cache.onDelete = [&](const QByteArray&) {
        atDelete.append(progressBarValue(*statusWindow().pbStatus));
    };
    ClearBrowserCache();
    QCOMPARE(atDelete.size(), count);
    QCOMPARE(m_cache.deleted.size(), count);
    // Positions count from 1, so index 32766 is position 32767. The bar stops near 32767 / 40000 ×
    // 100 ≈ 81.92, at most 2 points below it because it only moves in larger steps.
    const float reached = atDelete[32766]; // position 32767
    const double stuck = 32767.0 / count * 100;
    QVERIFY(reached <= stuck && reached > stuck - 2);
    for (int i = 32766; i < count; ++i)
        QCOMPARE(atDelete[i], reached);
}

void tst_BrowserCache::enumerationAccessors()
{
    // The second URL holds a zero byte and a tail, 14 bytes in all; the accessor returns only the
    // text before the zero.
    m_cache.items = {{"http://a/", "/tmp/a", 1}, {QByteArray("http://b/\0tail", 14), {}, 0}};
    // With no enumeration open, the accessors return empty and NextEntry fails.
    QCOMPARE(CacheEntryUrl(), QByteArray());
    QVERIFY(!CacheNextEntry()); // no enumeration
    QVERIFY(CacheFirstEntry());
    QCOMPARE(CacheEntryUrl(), QByteArray("http://a/"));
    QCOMPARE(CacheEntryFile(), QByteArray("/tmp/a"));
    // Starting again closes the open enumeration first.
    QVERIFY(CacheFirstEntry());
    QCOMPARE(m_cache.closed, (QList<platform::UrlCacheHandle>{m_cache.opened[0]}));
    QVERIFY(CacheNextEntry());
    QCOMPARE(CacheEntryUrl(), QByteArray("http://b/")); // zero-terminated text
    QCOMPARE(CacheEntryFile(), QByteArray());
    QVERIFY(!CacheNextEntry());
    QCOMPARE(CacheEntryUrl(), QByteArray());
    CacheEndEnum();
    // A second end has nothing left to close, so the closed list still equals the opened one.
    CacheEndEnum();
    QCOMPARE(m_cache.closed, m_cache.opened);
    QVERIFY(!CacheNextEntry());

    QVERIFY(DeleteCacheEntry("http://a/"));
    // The first delete removed the entry, so the second finds nothing.
    QVERIFY(!DeleteCacheEntry("http://a/"));
    // Without a URL cache, enumeration and deletion both fail instead of doing anything.
    services().urlCache = nullptr;
    QVERIFY(!CacheFirstEntry());
    QVERIFY(!DeleteCacheEntry("http://b/"));
}

// The bytes are turned into kilobytes and added to the total before rounding half to even. 1 + 512
// bytes = 1.5 rounds to 2, and 1 + 1536 bytes = 2.5 also rounds to 2. A sum past the qint32 range
// leaves the total unchanged.
void tst_BrowserCache::addKilobytes_data()
{
    QTest::addColumn<qint32>("total");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("half rounds down to even") << 0 << qint64(512) << 0;
    QTest::newRow("whole") << 0 << qint64(1024) << 1;
    QTest::newRow("2.5 to even 2") << 1 << qint64(1536) << 2;
    QTest::newRow("1.5 to even 2") << 1 << qint64(512) << 2;
    QTest::newRow("below a half") << 7 << qint64(511) << 7;
    QTest::newRow("above a half") << 7 << qint64(513) << 8;
    QTest::newRow("empty file") << 5 << qint64(0) << 5;
    QTest::newRow("overflow keeps the total")
        << qint32(0x7fffffff) << qint64(1024) << qint32(0x7fffffff);
}

void tst_BrowserCache::addKilobytes()
{
    QFETCH(qint32, total);
    QFETCH(qint64, bytes);
    QFETCH(qint32, expected);
    QCOMPARE(mlw::addKilobytes(total, bytes), expected);
}

// Kilobytes divided by 1024 with two decimals, in the locale's decimal sign and without group
// separators. Example: 1000 / 1024 = 0.9766 gives "0.98", and 0x7fffffff / 1024 rounds up to
// "2097152.00".
void tst_BrowserCache::megabytesText_data()
{
    QTest::addColumn<qint32>("kilobytes");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("zero") << 0 << c << "0.00";
    QTest::newRow("two kilobytes") << 2 << c << "0.00";
    QTest::newRow("1536") << 1536 << c << "1.50";
    QTest::newRow("decimal comma") << 1536 << german << "1,50";
    QTest::newRow("no grouping") << 1500 * 1024 << german << "1500,00";
    QTest::newRow("rounded") << 1000 << c << "0.98";
    QTest::newRow("largest") << 0x7fffffff << c << "2097152.00";
}

void tst_BrowserCache::megabytesText()
{
    QFETCH(qint32, kilobytes);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QCOMPARE(mlw::megabytesText(kilobytes, locale), expected);
}

QTEST_MAIN(tst_BrowserCache)
#include "tst_browsercache.moc"
