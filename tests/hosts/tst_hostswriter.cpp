/*
 * Tests how the block list becomes the protected hosts file, what the neutral hosts file holds,
 * and parts of the file writer. loopbackOnly rewrites any line whose leading address is neither
 * loopback nor unspecified so that it points to 127.0.0.1. WriteProtectedHosts copies the block
 * list through that filter, ends every line with CR LF and appends a localhost entry. init gives
 * each test a new TestEnvironment with the block list and hosts file in its program directory.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "hosts/HostsFile.h"
#include "hosts/HostsWriter.h"
#include "hosts/LoopbackOnly.h"
#include "hosts/ProtectedHosts.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtTest>

using namespace mlw;

class tst_HostsWriter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void loopbackOnly_data();
    void loopbackOnly();
    void protectedBytes_data();
    void protectedBytes();
    void protectedFailure();
    void eventsDuringCopy();
    void neutralBytes();
    void newFile();
    void staleTemporaries();

private:
    // Replaced in init, so each test and data row starts in its own directory.
    std::unique_ptr<test::TestEnvironment> m_env;
};

void tst_HostsWriter::init()
{
    m_env = std::make_unique<test::TestEnvironment>();
    appState().BlockListPath = m_env->path("mlw_hosts.dat");
    appState().HostsPath = m_env->path("hosts");
}

void tst_HostsWriter::loopbackOnly_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");
    // Adds a row whose line must come back unchanged.
    const auto same = [](const char* name, const char* line) {
        QTest::newRow(name) << QByteArray(line) << QByteArray(line);
    };
    same("loopback", "127.0.0.1 ads.example");
    same("other loopback", "127.1.2.3 ads.example");
    same("unspecified", "0.0.0.0 ads.example");
    same("ipv6 loopback", "::1 ads.example");
    same("ipv6 unspecified", ":: ads.example");
    same("v4-mapped loopback", "::ffff:127.0.0.1 ads.example");
    same("comment", "# 10.0.0.1 bank.example");
    // Comments, lines whose first word is not an address and blank lines are kept.
    same("host name first", "bank.example 10.0.0.1");
    same("empty", "");
    same("blanks only", " \t ");
    // 300 is out of range, so this is no address and the line stays; 0177.0.0.1 is octal for a
    // loopback address and also stays.
    same("not an address", "10.0.0.300 bank.example");
    same("octal loopback", "0177.0.0.1 ads.example");
    QTest::newRow("foreign v4") << QByteArray("10.0.0.1 bank.example")
                                << QByteArray("127.0.0.1 bank.example");
    // Only the address is replaced; leading blanks, the separator and the rest of the line are
    // kept.
    QTest::newRow("leading blanks kept") << QByteArray(" \t192.168.1.1\tbank.example # x")
                                         << QByteArray(" \t127.0.0.1\tbank.example # x");
    QTest::newRow("address alone") << QByteArray("8.8.8.8") << QByteArray("127.0.0.1");
    // Short dotted, single-number and hexadecimal forms are read as addresses, so "10.1",
    // 167772161 and 0x0a.0.0.1 are redirected.
    QTest::newRow("short v4 form")
        << QByteArray("10.1 bank.example") << QByteArray("127.0.0.1 bank.example");
    QTest::newRow("one number") << QByteArray("167772161 bank.example")
                                << QByteArray("127.0.0.1 bank.example");
    QTest::newRow("hex form") << QByteArray("0x0a.0.0.1 bank.example")
                              << QByteArray("127.0.0.1 bank.example");
    QTest::newRow("zero network, not unspecified")
        << QByteArray("0.1.2.3 bank.example") << QByteArray("127.0.0.1 bank.example");
    QTest::newRow("foreign v6") << QByteArray("2001:db8::1 bank.example")
                                << QByteArray("127.0.0.1 bank.example");
    QTest::newRow("v4-mapped foreign")
        << QByteArray("::ffff:10.0.0.1 bank.example") << QByteArray("127.0.0.1 bank.example");
    // A form feed separates fields like a space or a tab.
    QTest::newRow("form feed is a blank")
        << QByteArray("\f10.0.0.1\fbank.example") << QByteArray("\f127.0.0.1\fbank.example");
    // A line holding LF is checked piece by piece: each LF-separated piece is filtered on its own
    // and the LFs stay.
    QTest::newRow("each lf piece") << QByteArray("127.0.0.1 a\n10.0.0.1 bank\n  ::2 b\n")
                                   << QByteArray("127.0.0.1 a\n127.0.0.1 bank\n  127.0.0.1 b\n");
}

void tst_HostsWriter::loopbackOnly()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QCOMPARE(mlw::loopbackOnly(line), expected);
}

void tst_HostsWriter::protectedBytes_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("hosts");
    QTest::newRow("three lines") << QByteArray("a\r\nb\r\nc\r\n")
                                 << QByteArray("a\r\nb\r\nc\r\n\r\n127.0.0.1 localhost\r\n");
    // An empty list still gives the 23-byte localhost tail.
    QTest::newRow("empty list") << QByteArray() << QByteArray("\r\n127.0.0.1 localhost\r\n");
    // A lone CR ends a line, and a last line without an end gets one.
    QTest::newRow("cr alone, no final end")
        << QByteArray("127.0.0.1 a\r127.0.0.1 b")
        << QByteArray("127.0.0.1 a\r\n127.0.0.1 b\r\n\r\n127.0.0.1 localhost\r\n");
    QTest::newRow("foreign address redirected")
        << QByteArray("# list\r\n10.9.8.7 bank.example\r\n127.0.0.1 ads.example\r\n")
        << QByteArray("# list\r\n127.0.0.1 bank.example\r\n127.0.0.1 ads.example\r\n\r\n"
                      "127.0.0.1 localhost\r\n");
    // Lines with lone LF are one line: it gets one CR LF at its end, and its pieces are filtered
    // as in loopbackOnly.
    QTest::newRow("lf list is one line, each piece checked")
        << QByteArray("127.0.0.1 a\n10.0.0.1 bank\n")
        << QByteArray("127.0.0.1 a\n127.0.0.1 bank\n\r\n\r\n127.0.0.1 localhost\r\n");
}

void tst_HostsWriter::protectedBytes()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, hosts);
    m_env->writeFile("mlw_hosts.dat", list);
    // The hosts file already holds other content; it is replaced, not kept.
    m_env->writeFile("hosts", "user's own\r\n");
    QVERIFY(WriteProtectedHosts());
    QCOMPARE(m_env->readFile("hosts"), hosts);
    // The block list itself is left as it was.
    QCOMPARE(m_env->readFile("mlw_hosts.dat"), list);
}

void tst_HostsWriter::protectedFailure()
{
    m_env->writeFile("mlw_hosts.dat", "127.0.0.1 a\r\n");
    appState().HostsPath.clear();
    // No hosts path, or a path into a missing folder, makes WriteProtectedHosts return false.
    QVERIFY(!WriteProtectedHosts());
    appState().HostsPath = m_env->path("no such folder/hosts");
    QVERIFY(!WriteProtectedHosts());
    // A missing block list ends the copy at once; the rest is still written.
    appState().HostsPath = m_env->path("hosts");
    appState().BlockListPath = m_env->path("missing.dat");
    QVERIFY(WriteProtectedHosts());
    // With the block list missing, only the localhost tail is written and the call returns true.
    QCOMPARE(m_env->readFile("hosts"), QByteArray("\r\n127.0.0.1 localhost\r\n"));
}

void tst_HostsWriter::eventsDuringCopy()
{
    QByteArray list;
    // 20000 lines, so the copy takes long enough for pending events to run during it.
    for (int i = 0; i < 20000; ++i)
        list += "127.0.0.1 host" + QByteArray::number(i) + ".example\r\n";
    m_env->writeFile("mlw_hosts.dat", list);
    m_env->writeFile("hosts", "old\r\n");
    // Events run while the list is copied, and meanwhile the hosts file is still whole.
    int handled = 0;
    QByteArray seen;
    // A zero timer fires only when events are processed, so it runs during the copy and reads the
    // hosts file at that moment.
    QTimer::singleShot(0, [&] {
        ++handled;
        seen = m_env->readFile("hosts");
    });
    QVERIFY(WriteProtectedHosts());
    QCOMPARE(handled, 1);
    // During the copy the hosts file still holds its old bytes.
    QCOMPARE(seen, QByteArray("old\r\n"));
    QCOMPARE(m_env->readFile("hosts").size(), list.size() + 23);
}

void tst_HostsWriter::neutralBytes()
{
    m_env->writeFile("hosts", "a much longer earlier content of the hosts file\r\n");
    // The earlier, longer content is replaced entirely by the neutral form.
    QVERIFY(WriteNeutralHosts());
    QCOMPARE(m_env->readFile("hosts"), QByteArray("# Marlowen\r\n127.0.0.1 localhost\r\n"));
    appState().HostsPath.clear();
    // Without a hosts path, WriteNeutralHosts returns false.
    QVERIFY(!WriteNeutralHosts());
}

// The writer's own cases (links, owner and mode, mount points, a full disk, the order
// of an in-place rewrite) are tested with it in the platform tests; here the hosts rules.
void tst_HostsWriter::newFile()
{
    const QString path = m_env->path("hosts");
    QVERIFY(replaceFileContent(path, "x"));
    QCOMPARE(m_env->readFile("hosts"), QByteArray("x"));
    // A newly created hosts file is readable by others.
    QCOMPARE(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    QVERIFY(!replaceFileContent(m_env->path("no such folder/hosts"), "x"));
    QVERIFY(!replaceFileContent(QString(), "x"));
}

void tst_HostsWriter::staleTemporaries()
{
    // A run killed while writing left its temporary file beside the hosts file.
    QDir(m_env->programDir()).mkpath("etc");
    m_env->writeFile("etc/hosts", "old\r\n");
    const QString link = m_env->path("hosts-link");
    QVERIFY(QFile::link(m_env->path("etc/hosts"), link));
    // A file named hosts.mlw- with a six-character suffix beside the hosts file counts as a stale
    // temporary.
    m_env->writeFile("etc/hosts.mlw-Ab3xYz", "127.0.0.1 a\r\n127.0.0.1 b");
    // A longer suffix, another base name and a directory are not temporaries and must stay.
    m_env->writeFile("etc/hosts.mlw-toolong", "x");
    m_env->writeFile("etc/other.mlw-Ab3xYz", "x");
    QDir(m_env->path("etc")).mkpath("hosts.mlw-dir123");
    // Only hosts.mlw-Ab3xYz is removed from etc.
    removeStaleTemporaries(link);
    QDir etc(m_env->path("etc"));
    QCOMPARE(etc.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             (QStringList{"hosts", "hosts.mlw-dir123", "hosts.mlw-toolong", "other.mlw-Ab3xYz"}));
    removeStaleTemporaries(QString()); // no hosts file known: nothing happens
    // Written through the link, the hosts file itself is replaced and the link stays.
    QVERIFY(replaceFileContent(link, "new\r\n"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(m_env->readFile("etc/hosts"), QByteArray("new\r\n"));
}

QTEST_MAIN(tst_HostsWriter)
#include "tst_hostswriter.moc"
