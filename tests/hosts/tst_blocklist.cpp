/*
 * Checks how the block list file at appState().BlockListPath is read into host entries and a
 * header, and how entries and header are written back. init gives every test function its own
 * TestEnvironment, points the path at mlw_hosts.dat inside it and clears BlockListHeader().
 * ReadBlockList replaces that header and SaveBlockList writes it first. Read rows fix the parsing
 * rules, save rows fix the exact file layout, and the round trip and real list tests check that
 * saving and reading again give back the same entries.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "hosts/BlockList.h"

#include <QFile>
#include <QtTest>

using namespace mlw;
using Entries = QList<QByteArray>;

class tst_BlockList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void read_data();
    void read();
    void readMissingFile();
    void readLfOnlyList();
    void readRealList_data();
    void readRealList();
    void save_data();
    void save();
    void saveFailure();
    void roundTrip();
    void hostListFile_data();
    void hostListFile();

private:
    // Held by pointer so init can replace it before each test function, which ends the previous
    // environment.
    std::unique_ptr<test::TestEnvironment> m_env;
};

void tst_BlockList::init()
{
    m_env = std::make_unique<test::TestEnvironment>();
    appState().BlockListPath = m_env->path("mlw_hosts.dat");
    BlockListHeader().clear();
}

void tst_BlockList::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("address and host")
        << QByteArray("127.0.0.1 ads.example\r\n") << Entries{"ads.example"} << QByteArray();
    QTest::newRow("localhost any case")
        << QByteArray("127.0.0.1 localhost\r\n127.0.0.1 LocalHost\r\n::1 LOCALHOST\r\n")
        << Entries{} << QByteArray();
    QTest::newRow("other address")
        << QByteArray("10.1.2.3 bank.example\r\n") << Entries{"bank.example"} << QByteArray();
    QTest::newRow("several spaces")
        << QByteArray("127.0.0.1    a.example\r\n") << Entries{"a.example"} << QByteArray();
    QTest::newRow("trailing space")
        << QByteArray("127.0.0.1 a.example \r\n") << Entries{""} << QByteArray();
    QTest::newRow("two hosts, last wins")
        << QByteArray("127.0.0.1 a.example b.example\r\n") << Entries{"b.example"} << QByteArray();
    QTest::newRow("no space: whole line")
        << QByteArray("lonely.example\r\n") << Entries{"lonely.example"} << QByteArray();
    QTest::newRow("tab is no separator") << QByteArray("127.0.0.1\ttab.example\r\n")
                                         << Entries{"127.0.0.1\ttab.example"} << QByteArray();
    QTest::newRow("comment of two words")
        << QByteArray("# ad list\r\n") << Entries{} << QByteArray("# ad list\r\n");
    QTest::newRow("comment of three words")
        << QByteArray("# ad list today\r\n") << Entries{} << QByteArray("# ad list\r\n");
    QTest::newRow("comment, empty fields count")
        << QByteArray("#  two\r\n") << Entries{} << QByteArray("#  two\r\n");
    // With fewer than three fields a comment is dropped from both the entries and the header.
    QTest::newRow("comment of one word") << QByteArray("# word\r\n") << Entries{} << QByteArray();
    QTest::newRow("hash alone") << QByteArray("#\r\n") << Entries{} << QByteArray();
    QTest::newRow("hash without space")
        << QByteArray("#127.0.0.1\r\n") << Entries{"#127.0.0.1"} << QByteArray();
    QTest::newRow("hash localhost comment")
        << QByteArray("# is localhost\r\n") << Entries{} << QByteArray("# is localhost\r\n");
    QTest::newRow("empty lines skipped")
        << QByteArray("\r\n\r\n127.0.0.1 a\r\n\r\n") << Entries{"a"} << QByteArray();
    QTest::newRow("only comments") << QByteArray("# one two\r\n# three four five\r\n") << Entries{}
                                   << QByteArray("# one two\r\n# three four\r\n");
    QTest::newRow("cr alone, no final end")
        << QByteArray("127.0.0.1 a\r127.0.0.1 b") << Entries{"a", "b"} << QByteArray();
    // Entries are neither deduplicated nor sorted.
    QTest::newRow("duplicates kept")
        << QByteArray("127.0.0.1 a\r\n127.0.0.1 a\r\n") << Entries{"a", "a"} << QByteArray();
    QTest::newRow("8-bit bytes unchanged") << QByteArray("127.0.0.1 \xe9t\xe9.example\r\n")
                                           << Entries{"\xe9t\xe9.example"} << QByteArray();
}

void tst_BlockList::read()
{
    QFETCH(QByteArray, file);
    QFETCH(Entries, entries);
    QFETCH(QByteArray, header);
    m_env->writeFile("mlw_hosts.dat", file);
    // The stale header must be replaced, so each expected header shows only what this file
    // contributed.
    BlockListHeader() = "# stale header\r\n";
    QCOMPARE(ReadBlockList(), entries);
    QCOMPARE(BlockListHeader(), header);
}

void tst_BlockList::readMissingFile()
{
    BlockListHeader() = "# stale header\r\n";
    QCOMPARE(ReadBlockList(), Entries{});
    // A missing file also clears the header left from earlier.
    QCOMPARE(BlockListHeader(), QByteArray());
}

void tst_BlockList::readLfOnlyList()
{
    // Lists from the web and Linux text files end their lines with LF alone.
    m_env->writeFile("mlw_hosts.dat",
                     "# c d\n127.0.0.1 a\n\n127.0.0.1 b\n::1 localhost\n127.0.0.1 c");
    // Traced: # c d has three fields and becomes the header with CR LF added, the empty line and
    // the localhost line give nothing, and c is still read without a final end.
    QCOMPARE(ReadBlockList(), (Entries{"a", "b", "c"}));
    QCOMPARE(BlockListHeader(), QByteArray("# c d\r\n"));
}

void tst_BlockList::readRealList_data()
{
    QTest::addColumn<bool>("crlf");
    QTest::newRow("as published, LF") << false;
    QTest::newRow("CR LF") << true;
}

void tst_BlockList::readRealList()
{
    QFETCH(bool, crlf);
    QFile sample(qEnvironmentVariable("MLW_TEST_DATA") + "/ad-hosts-sample.txt");
    QVERIFY2(sample.open(QIODevice::ReadOnly), "the sample block list is in tests/data");
    QByteArray bytes = sample.readAll();
    if (crlf)
        bytes.replace("\n", "\r\n");
    m_env->writeFile("mlw_hosts.dat", bytes);
    const Entries entries = ReadBlockList();
    QCOMPARE(entries.size(), 6540);
    QCOMPARE(entries.first(), QByteArray("analytics.163.com"));
    QCOMPARE(entries.last(), QByteArray("log-collector.svctr.zynga.com"));
    for (const QByteArray& e : entries)
        QVERIFY2(!e.isEmpty() && !e.contains(' ') && !e.contains('\n'), e.constData());
    QVERIFY(BlockListHeader().startsWith("# AdAway default\r\n"));
    // Saved and read back: the same hosts, now with CR LF.
    QCOMPARE(SaveBlockList(entries), short(0));
    QCOMPARE(ReadBlockList(), entries);
    // No CR CR pair may appear in the saved file, so no entry kept a CR from its line end.
    QVERIFY(!m_env->readFile("mlw_hosts.dat").contains("\r\r"));
}

void tst_BlockList::save_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("file");
    // Even with no header and no entries the file holds two CR LF pairs, which separate the header
    // from the entries.
    QTest::newRow("nothing") << QByteArray() << Entries{} << QByteArray("\r\n\r\n");
    QTest::newRow("entries") << QByteArray() << Entries{"a", "b c", ""}
                             << QByteArray(
                                    "\r\n\r\n127.0.0.1 a\r\n127.0.0.1 b c\r\n127.0.0.1 \r\n");
    QTest::newRow("header") << QByteArray("# ad list\r\n") << Entries{"a"}
                            << QByteArray("# ad list\r\n\r\n\r\n127.0.0.1 a\r\n");
}

void tst_BlockList::save()
{
    QFETCH(QByteArray, header);
    QFETCH(Entries, entries);
    QFETCH(QByteArray, file);
    // 5000 bytes of old content are written first, so the check fails unless saving truncates the
    // file.
    m_env->writeFile("mlw_hosts.dat", QByteArray(5000, 'x'));
    BlockListHeader() = header;
    QCOMPARE(SaveBlockList(entries), short(0));
    QCOMPARE(m_env->readFile("mlw_hosts.dat"), file);
}

void tst_BlockList::saveFailure()
{
    appState().BlockListPath = m_env->path("no such folder/mlw_hosts.dat");
    // SaveBlockList returns 1 when the target folder does not exist, and 0 on success.
    QCOMPARE(SaveBlockList({"a"}), short(1));
    // A full disk: the write fails part-way.
    if (QFile::exists("/dev/full")) {
        appState().BlockListPath = "/dev/full";
        QCOMPARE(SaveBlockList({"a"}), short(1));
    }
}

void tst_BlockList::roundTrip()
{
    // Another address becomes 127.0.0.1 on the way; entries and header survive.
    m_env->writeFile("mlw_hosts.dat",
                     "# made by hand today\r\n0.0.0.0 x.example\r\n127.0.0.1 y.example\r\n");
    const Entries entries = ReadBlockList();
    QCOMPARE(SaveBlockList(entries), short(0));
    QCOMPARE(m_env->readFile("mlw_hosts.dat"),
             QByteArray("# made by\r\n\r\n\r\n127.0.0.1 x.example\r\n127.0.0.1 y.example\r\n"));
    BlockListHeader().clear();
    QCOMPARE(ReadBlockList(), entries);
    // Reading the saved file keeps the shortened header unchanged, because it now has exactly
    // three fields.
    QCOMPARE(BlockListHeader(), QByteArray("# made by\r\n"));
}

void tst_BlockList::hostListFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Entries>("entries");
    QTest::newRow("three lines") << QByteArray("a.example\r\n\r\n127.0.0.1 b.example\r\n")
                                 << Entries{"a.example", "127.0.0.1 b.example"};
    // ReadHostListFile keeps each line that is not empty whole, including comments and a line of
    // only spaces; only lines with nothing in them are dropped.
    QTest::newRow("comments taken whole") << QByteArray("# x\r\n  \r\n") << Entries{"# x", "  "};
    QTest::newRow("lone lf ends a line") << QByteArray("a\nb") << Entries{"a", "b"};
    QTest::newRow("lf, empty lines skipped") << QByteArray("a.example\n\n\n127.0.0.1 b.example\n")
                                             << Entries{"a.example", "127.0.0.1 b.example"};
    QTest::newRow("cr alone") << QByteArray("a\rb\r") << Entries{"a", "b"};
    QTest::newRow("empty") << QByteArray() << Entries{};
}

void tst_BlockList::hostListFile()
{
    QFETCH(QByteArray, file);
    QFETCH(Entries, entries);
    m_env->writeFile("list.txt", file);
    BlockListHeader() = "# kept as is\r\n";
    QCOMPARE(ReadHostListFile(m_env->path("list.txt")), entries);
    // ReadHostListFile leaves the block list header untouched.
    QCOMPARE(BlockListHeader(), QByteArray("# kept as is\r\n"));
    // A missing file gives an empty list.
    QCOMPARE(ReadHostListFile(m_env->path("missing.txt")), Entries{});
}

QTEST_MAIN(tst_BlockList)
#include "tst_blocklist.moc"
