#include "CacheEntryFiles.h"
#include "platform/CacheEntryParsers.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

using namespace mlw::platform;
using mlw::test::be32;
using mlw::test::le32;

namespace
{

QByteArray cache2Entry(quint32 version, const QByteArray& key, const QByteArray& data = "body")
{
    return mlw::test::cache2EntryFile(version, key, data);
}

QByteArray simpleEntry(const QByteArray& key, quint32 version = 5)
{
    return mlw::test::simpleCacheEntryFile(key, "body", version);
}

// The sample entry files, by parser.
QList<QPair<QString, bool>> sampleFiles()
{
    QList<QPair<QString, bool>> files;
    QDirIterator it(QString::fromLocal8Bit(qgetenv("MLW_TEST_DATA")) + "/browser-caches",
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.endsWith("_0"))
            files.append({path, true});
        else if (name.size() == 40 && path.contains("/entries/"))
            files.append({path, false});
    }
    return files;
}

ParsedEntry parse(QByteArrayView bytes, bool simple)
{
    const MemorySource source(bytes);
    const ParsedEntry p = simple ? parseSimpleCacheEntry(source) : parseCache2Entry(source);
    // Whatever the damage, a URL comes from inside the file and only with an HTTP entry.
    if (p.kind != EntryKind::Http && !p.url.isEmpty())
        qFatal("URL without an entry");
    if (p.url.size() > bytes.size() || (bytes.size() < 16384 && !bytes.contains(p.url)))
        qFatal("URL not from the file");
    return p;
}

} // namespace

class tst_CacheParsers : public QObject
{
    Q_OBJECT
private slots:
    void simpleKeys_data();
    void simpleKeys();
    void cache2Keys_data();
    void cache2Keys();
    void entries_data();
    void entries();
    void mutatedSamples();
};

void tst_CacheParsers::simpleKeys_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("url");
    const int http = int(EntryKind::Http), bad = int(EntryKind::Unreadable),
              code = int(EntryKind::NotHttp);
    QTest::newRow("plain") << QByteArray("1/0/http://a.test/x") << http
                           << QByteArray("http://a.test/x");
    QTest::newRow("partitioned") << QByteArray(
                                        "1/0/_dk_http://a.test http://a.test http://b.test/y")
                                 << http << QByteArray("http://b.test/y");
    QTest::newRow("partitioned, cross-site")
        << QByteArray("12/345/_dk_s_http://a.test http://c.test http://c.test/z?q=1") << http
        << QByteArray("http://c.test/z?q=1");
    QTest::newRow("no prefix") << QByteArray("http://a.test/") << http
                               << QByteArray("http://a.test/");
    QTest::newRow("code cache") << QByteArray("_keyhttp://a.test/app.js \nhttp://a.test/") << code
                                << QByteArray();
    QTest::newRow("partitioned without URL")
        << QByteArray("1/0/_dk_http://a.test") << bad << QByteArray();
    QTest::newRow("ends in a blank") << QByteArray("1/0/_dk_a b ") << bad << QByteArray();
    QTest::newRow("control character") << QByteArray("1/0/http://a.test/\n") << bad << QByteArray();
    QTest::newRow("prefix only") << QByteArray("1/0/") << bad << QByteArray();
    QTest::newRow("empty") << QByteArray() << bad << QByteArray();
}

void tst_CacheParsers::simpleKeys()
{
    QFETCH(QByteArray, key);
    QFETCH(int, kind);
    QFETCH(QByteArray, url);
    const ParsedEntry p = urlOfSimpleCacheKey(key);
    QCOMPARE(int(p.kind), kind);
    QCOMPARE(p.url, url);
    // The same key inside an entry file.
    const ParsedEntry inFile = parseSimpleCacheEntry(MemorySource(simpleEntry(key)));
    QCOMPARE(int(inFile.kind), key.isEmpty() ? int(EntryKind::Unreadable) : kind);
    QCOMPARE(inFile.url, url);
}

void tst_CacheParsers::cache2Keys_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("url"); // empty: unreadable
    QTest::newRow("bare") << QByteArray(":http://a.test/") << QByteArray("http://a.test/");
    QTest::newRow("partition") << QByteArray("O^partitionKey=%28http%2Ca.test%29,:http://a.test/")
                               << QByteArray("http://a.test/");
    QTest::newRow("anonymous fetch")
        << QByteArray("a,~FETCH,:http://a.test/s.css") << QByteArray("http://a.test/s.css");
    QTest::newRow("doubled comma")
        << QByteArray("O^x=1,,2,,,:http://a.test/,x") << QByteArray("http://a.test/,x");
    QTest::newRow("colon in a value") << QByteArray("ia:b,:u") << QByteArray("u");
    QTest::newRow("about page") << QByteArray(":about:home") << QByteArray("about:home");
    QTest::newRow("no URL tag") << QByteArray("a,~FETCH,") << QByteArray();
    QTest::newRow("unterminated tag") << QByteArray("O^x=1,,:u") << QByteArray();
    QTest::newRow("NUL in the URL") << QByteArray(":http://a\0b", 10) << QByteArray();
}

void tst_CacheParsers::cache2Keys()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, url);
    const ParsedEntry p = urlOfCache2Key(key);
    QCOMPARE(p.url, url);
    QCOMPARE(p.kind, url.isEmpty() ? EntryKind::Unreadable : EntryKind::Http);
}

void tst_CacheParsers::entries_data()
{
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("url"); // empty: unreadable
    const QByteArray key = ":http://a.test/";
    const QByteArray url = "http://a.test/";
    for (quint32 v : {1u, 2u, 3u, 4u})
        QTest::addRow("cache2 version %u", v) << false << cache2Entry(v, key) << url;
    QTest::newRow("cache2 empty data") << false << cache2Entry(4, key, {}) << url;
    QTest::newRow("cache2 two chunks")
        << false << cache2Entry(4, key, QByteArray(262145, 'd')) << url;
    QByteArray encrypted = cache2Entry(4, key);
    encrypted[encrypted.size() - 4] = char(0x80);
    QTest::newRow("cache2 encrypted") << false << encrypted << QByteArray();
    QByteArray mixed = cache2Entry(2, key);
    mixed.insert(mixed.size() - 4, be32(4)); // a version 4 trailer on older metadata
    QTest::newRow("cache2 version mismatch") << false << mixed << QByteArray();
    QByteArray hugeKey = cache2Entry(4, key);
    hugeKey.replace(4 + 4 + 2 + 24, 4, be32(0xffffffff));
    QTest::newRow("cache2 key size past the end") << false << hugeKey << QByteArray();
    QByteArray noNul = cache2Entry(4, key);
    noNul[4 + 4 + 2 + 32 + key.size()] = 'x';
    QTest::newRow("cache2 key without NUL") << false << noNul << QByteArray();
    QTest::newRow("cache2 huge data size")
        << false << QByteArray("abcd") + be32(4) + be32(0x7fffffff) << QByteArray();
    QTest::newRow("cache2 three bytes") << false << QByteArray("abc") << QByteArray();

    QTest::newRow("simple") << true << simpleEntry("1/0/" + url) << url;
    QTest::newRow("simple version 9") << true << simpleEntry("1/0/" + url, 9) << QByteArray();
    QByteArray longKey = simpleEntry("1/0/" + url);
    longKey.replace(12, 4, le32(0xffffffff));
    QTest::newRow("simple key size past the end") << true << longKey << QByteArray();
    QTest::newRow("simple header only") << true << simpleEntry({}).left(24) << QByteArray();
}

void tst_CacheParsers::entries()
{
    QFETCH(bool, simple);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, url);
    const ParsedEntry p = parse(bytes, simple);
    QCOMPARE(p.url, url);
    QCOMPARE(p.kind, url.isEmpty() ? EntryKind::Unreadable : EntryKind::Http);
}

// Damaged copies of every sample entry: cut at many lengths, single bytes changed near the
// fields that the parsers read, and seeded random damage. Run under the sanitizers, this
// catches any read outside the bytes.
void tst_CacheParsers::mutatedSamples()
{
    const QList<QPair<QString, bool>> files = sampleFiles();
    QVERIFY(files.size() >= 30);
    QRandomGenerator random(20261215);
    for (const auto& [path, simple] : files) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray original = f.readAll();
        const qsizetype n = original.size();
        QVERIFY2(parse(original, simple).kind != EntryKind::NotHttp || path.contains("codecache"),
                 qPrintable(path));

        // Cut short at the front region, around the key, and from the end.
        const QByteArrayView whole(original);
        for (qsizetype len = 0; len < qMin<qsizetype>(n, 512); ++len)
            parse(whole.first(len), simple);
        for (qsizetype cut = 1; cut < qMin<qsizetype>(n, 2048); ++cut)
            parse(whole.first(n - cut), simple);

        // Every byte of the header and the trailer region, set to telling values.
        QList<qsizetype> positions;
        for (qsizetype i = 0; i < qMin<qsizetype>(n, 96); ++i)
            positions << i;
        for (qsizetype i = qMax<qsizetype>(0, n - 1200); i < n; ++i)
            positions << i;
        QByteArray copy = original;
        for (qsizetype at : positions) {
            for (char value : {'\0', '\x01', '\x04', '\x7f', '\x80', '\xff', ',', ':', ' '}) {
                copy[at] = value;
                parse(copy, simple);
            }
            copy[at] = original[at];
        }

        // Random damage, a few bytes at a time, anywhere.
        for (int round = 0; round < 300 && n > 0; ++round) {
            QList<qsizetype> changed;
            const int changes = 1 + int(random.bounded(8));
            for (int c = 0; c < changes; ++c) {
                changed << random.bounded(n);
                copy[changed.back()] = char(random.bounded(256));
            }
            const QByteArrayView view(copy);
            parse(random.bounded(4) == 0 ? view.first(random.bounded(n + 1)) : view, simple);
            for (qsizetype at : changed)
                copy[at] = original[at];
        }
    }
}

QTEST_GUILESS_MAIN(tst_CacheParsers)
#include "tst_cacheparsers.moc"
