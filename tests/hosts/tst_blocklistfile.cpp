/*
 * Checks reading and saving the block list at appState().BlockListPath, as in the block list tests
 * above. Here each test function makes its own TestEnvironment and sets the path itself. Rows also
 * cover BlockListExists, an empty path as a save failure, and a header of several lines surviving
 * a save and a read. QTEST_GUILESS_MAIN runs it without a GUI application.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "hosts/BlockList.h"
#include "hosts/HostsFile.h"

#include <QtTest>

using namespace mlw;
using L = QList<QByteArray>;

class tst_BlockListFile : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void readMissingFile();
    void save_data();
    void save();
    void saveFailure_data();
    void saveFailure();
    void roundTrip();
    void hostList_data();
    void hostList();
};

void tst_BlockListFile::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<L>("entries");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("plain") << QByteArray("127.0.0.1 ads.example\r\n") << L{"ads.example"}
                           << QByteArray();
    QTest::newRow("localhost any case")
        << QByteArray("127.0.0.1 LocalHost\r\n::1 localhost\r\n") << L{} << QByteArray();
    QTest::newRow("other address")
        << QByteArray("10.0.0.1 x.test\r\n") << L{"x.test"} << QByteArray();
    QTest::newRow("several spaces")
        << QByteArray("127.0.0.1   x.test\r\n") << L{"x.test"} << QByteArray();
    QTest::newRow("trailing space") << QByteArray("127.0.0.1 x.test \r\n") << L{""} << QByteArray();
    QTest::newRow("two names") << QByteArray("127.0.0.1 a.test b.test\r\n") << L{"b.test"}
                               << QByteArray();
    QTest::newRow("no space") << QByteArray("lonely\r\n") << L{"lonely"} << QByteArray();
    QTest::newRow("tab kept") << QByteArray("127.0.0.1\tt.test\r\n") << L{"127.0.0.1\tt.test"}
                              << QByteArray();
    QTest::newRow("comments")
        << QByteArray("# two words\r\n# three more words\r\n# one\r\n#\r\n#nospace x\r\n") << L{"x"}
        << QByteArray("# two words\r\n# three more\r\n");
    QTest::newRow("empty lines skipped")
        << QByteArray("\r\n\r\na\r\n\r\n") << L{"a"} << QByteArray();
    QTest::newRow("only comments") << QByteArray("# a b\r\n") << L{} << QByteArray("# a b\r\n");
    // With a lone CR as the line end, 1 a and 1 b each give the text after their space.
    QTest::newRow("cr only, no final end") << QByteArray("1 a\r1 b") << L{"a", "b"} << QByteArray();
    // A lone LF ends a line too: every list on the web ends its lines so.
    QTest::newRow("lf lines") << QByteArray("127.0.0.1 a\n127.0.0.1 b\n") << L{"a", "b"}
                              << QByteArray();
}

void tst_BlockListFile::read()
{
    QFETCH(QByteArray, file);
    QFETCH(L, entries);
    QFETCH(QByteArray, header);
    test::TestEnvironment env;
    appState().BlockListPath = env.path("mlw_hosts.dat");
    env.writeFile("mlw_hosts.dat", file);
    BlockListHeader() = "# stale header\r\n";
    QCOMPARE(ReadBlockList(), entries);
    QCOMPARE(BlockListHeader(), header);
}

void tst_BlockListFile::readMissingFile()
{
    test::TestEnvironment env;
    appState().BlockListPath = env.path("mlw_hosts.dat");
    BlockListHeader() = "# old one\r\n";
    // BlockListExists reports false because the file was never written in this environment.
    QVERIFY(!BlockListExists());
    QCOMPARE(ReadBlockList(), L{});
    // The old header is cleared even though there was no file to read.
    QCOMPARE(BlockListHeader(), QByteArray());
}

void tst_BlockListFile::save_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<L>("entries");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray() << L{} << QByteArray("\r\n\r\n");
    QTest::newRow("entries") << QByteArray("# a b\r\n") << L{"x.test", "with space", "x.test", ""}
                             << QByteArray(
                                    "# a b\r\n\r\n\r\n127.0.0.1 x.test\r\n127.0.0.1 with space\r\n"
                                    "127.0.0.1 x.test\r\n127.0.0.1 \r\n");
}

void tst_BlockListFile::save()
{
    QFETCH(QByteArray, header);
    QFETCH(L, entries);
    QFETCH(QByteArray, file);
    test::TestEnvironment env;
    appState().BlockListPath = env.path("mlw_hosts.dat");
    // The old content is longer than the empty row's result, so leftover bytes would show if
    // saving did not truncate.
    env.writeFile("mlw_hosts.dat", "old content that is longer than the new one");
    BlockListHeader() = header;
    QCOMPARE(SaveBlockList(entries), short(0));
    QCOMPARE(env.readFile("mlw_hosts.dat"), file);
}

void tst_BlockListFile::saveFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no folder") << QStringLiteral("/nonexistent-folder/mlw_hosts.dat");
    QTest::newRow("device full") << QStringLiteral("/dev/full");
    // An empty path must also make saving fail with 1.
    QTest::newRow("empty path") << QString();
}

void tst_BlockListFile::saveFailure()
{
    QFETCH(QString, path);
    test::TestEnvironment env;
    appState().BlockListPath = path;
    // Each row expects 1, and the device full row relies on /dev/full existing.
    QCOMPARE(SaveBlockList(L{"a", "b"}), short(1));
}

void tst_BlockListFile::roundTrip()
{
    test::TestEnvironment env;
    appState().BlockListPath = env.path("mlw_hosts.dat");
    // Both header lines have exactly three fields, so reading them back keeps them as they are.
    BlockListHeader() = "# made here\r\n# and there\r\n";
    // Duplicate and upper case hosts must come back unchanged and in order.
    const L entries{"a.test", "b.test", "a.test", "UPPER.test"};
    QCOMPARE(SaveBlockList(entries), short(0));
    BlockListHeader().clear();
    QCOMPARE(ReadBlockList(), entries);
    QCOMPARE(BlockListHeader(), QByteArray("# made here\r\n# and there\r\n"));
}

void tst_BlockListFile::hostList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<L>("entries");
    QTest::newRow("three lines") << QByteArray("a.test\r\n\r\n127.0.0.1 b.test\r\n")
                                 << L{"a.test", "127.0.0.1 b.test"};
    // A comment is taken whole, and a final lone CR still ends the line.
    QTest::newRow("comment taken whole") << QByteArray("# x y z\r") << L{"# x y z"};
    QTest::newRow("empty") << QByteArray() << L{};
}

void tst_BlockListFile::hostList()
{
    QFETCH(QByteArray, file);
    QFETCH(L, entries);
    test::TestEnvironment env;
    env.writeFile("list.txt", file);
    BlockListHeader() = "# keep me\r\n";
    QCOMPARE(ReadHostListFile(env.path("list.txt")), entries);
    // Reading a host list file must not touch the block list header.
    QCOMPARE(BlockListHeader(), QByteArray("# keep me\r\n"));
    QCOMPARE(ReadHostListFile(env.path("missing.txt")), L{});
}

QTEST_GUILESS_MAIN(tst_BlockListFile)
#include "tst_blocklistfile.moc"
