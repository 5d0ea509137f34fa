/*
 * Tests for how the machine's own hosts lines are found, appended and carried through both written
 * forms of the hosts file. The rule rows feed a hosts file and an optional backup to machineLines.
 * The trailer rows check the bytes machineTrailer appends after a body. forms and editsSurvive run
 * the real WriteProtectedHosts and WriteNeutralHosts on files in a TestEnvironment and compare the
 * bytes they leave. Before each test, init builds a new environment and points the block list,
 * backup and hosts paths into it, so a test's files never reach the next one.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "hosts/HostsFile.h"
#include "hosts/MachineLines.h"
#include "hosts/ProtectedHosts.h"

#include <QtTest>

using namespace mlw;
using Lines = QList<QByteArray>;
using Backup = std::optional<QByteArray>;
// Registers std::optional<QByteArray> with Qt's meta-type system so QTest::addColumn<Backup> and
// QFETCH can carry it through the data rows.
Q_DECLARE_METATYPE(Backup)

namespace
{
// The bare marker text with no line end; M is the marker line as the writers emit it, with CR LF.
const QByteArray Marker = MachineLinesMarker;
const QByteArray M = Marker + "\r\n";
// The bytes a neutral write puts before the marker, as the forms and editsSurvive rows expect
// them.
const QByteArray Neutral = "# Marlowen\r\n127.0.0.1 localhost\r\n";
// A Debian hosts file as the backup keeps it: LF inside its lines, CR LF after them.
const QByteArray DebianBackup = "127.0.0.1\tlocalhost\n127.0.1.1\tbox\n\n"
                                "::1     localhost ip6-localhost ip6-loopback\n"
                                "192.168.1.20 nas.home\n\r\n";
} // namespace

// The machine's own lines kept below a marker line after both forms of the hosts file.
class tst_MachineLines : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void rule_data();
    void rule();
    void trailer_data();
    void trailer();
    void forms_data();
    void forms();
    void editsSurvive();

private:
    // Replaced in init before each test; the three appState paths set there point into it.
    std::unique_ptr<test::TestEnvironment> m_env;
};

void tst_MachineLines::init()
{
    m_env = std::make_unique<test::TestEnvironment>();
    // The file names here are the ones the tests pass to writeFile and readFile, so every write
    // and read in a test goes to this environment's files.
    appState().BlockListPath = m_env->path("mlw_hosts.dat");
    appState().BackupPath = m_env->path("mlw_backup.dat");
    appState().HostsPath = m_env->path("hosts");
}

void tst_MachineLines::rule_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<Backup>("backup");
    QTest::addColumn<Lines>("lines");
    // An empty optional means there is no backup file, unlike Backup(QByteArray()), which is a
    // backup that exists but is empty.
    const Backup none;
    // When the hosts file has the marker, only the lines after it count: the list and localhost
    // lines before it are skipped and the backup is never read.
    QTest::newRow("marker: the lines after it")
        << QByteArray("127.0.0.1 ad\r\n\r\n127.0.0.1 localhost\r\n" + M +
                      "127.0.1.1 box\r\n::1 x\r\n")
        << Backup("10.0.0.1 not used\r\n") << Lines{"127.0.1.1 box", "::1 x"};
    // With two marker lines, lines are taken only after the last one, so "old" between them is
    // lost.
    QTest::newRow("marker twice: after the last")
        << QByteArray(M + "old\r\n" + M + "new\r\n") << none << Lines{"new"};
    QTest::newRow("marker inside the list: ours comes last")
        << QByteArray("127.0.0.1 a\r\n" + M + "127.0.0.1 b\r\n\r\n127.0.0.1 localhost\r\n" + M +
                      "192.168.1.2 nas\r\n")
        << none << Lines{"192.168.1.2 nas"};
    // An empty trailer after the marker gives no lines and still does not fall back to the backup.
    QTest::newRow("marker, nothing after it: no lines, backup unused")
        << QByteArray(Neutral + M) << Backup("127.0.1.1 box\r\n") << Lines{};
    QTest::newRow("marker with LF line ends, edited by hand")
        << QByteArray(Neutral + Marker + "\n127.0.1.1 box\n10.0.0.5 dev\n") << none
        << Lines{"127.0.1.1 box", "10.0.0.5 dev"};
    // A marker as the last bytes, with no line end, is still matched as a whole line.
    QTest::newRow("marker without a line end is still the marker")
        << QByteArray(Neutral + Marker) << Backup("a\r\n") << Lines{};
    // The marker must be the whole line; here it is not found, so the lines come from the backup.
    QTest::newRow("marker text inside a line is no marker")
        << QByteArray("x" + Marker + "\r\nafter\r\n") << Backup("own\r\n") << Lines{"own"};
    // A trailing blank after the marker also fails the whole-line match, so the backup is used
    // again.
    QTest::newRow("marker with trailing blank is no marker")
        << QByteArray(Marker + " \r\nafter\r\n") << Backup("own\r\n") << Lines{"own"};
    QTest::newRow("localhost lines left out, other loopback kept")
        << QByteArray(M + "127.0.0.1 localhost \t\r\n127.0.0.1\tlocalhost\r\n::1 localhost\r\n")
        << none << Lines{"127.0.0.1\tlocalhost", "::1 localhost"};
    // Blank lines between entries stay; the trailing blanks are cut, so the result is "a", "",
    // "b".
    QTest::newRow("empty lines inside kept, at the end dropped")
        << QByteArray(M + "a\r\n\r\nb\r\n\r\n\r\n") << none << Lines{"a", "", "b"};
    // The backup's final "\n\r\n" gives "nas.home" and then a trailing blank that is dropped; the
    // inner blank after "box" stays.
    QTest::newRow("no marker: the backup, LF inside its lines")
        << Neutral << Backup(DebianBackup)
        << Lines{"127.0.0.1\tlocalhost", "127.0.1.1\tbox", "",
                 "::1     localhost ip6-localhost ip6-loopback", "192.168.1.20 nas.home"};
    QTest::newRow("no marker: the backup, CR LF")
        << QByteArray("user's own\r\n") << Backup("127.0.0.1 localhost\r\n127.0.1.1 box\r\n")
        << Lines{"127.0.1.1 box"};
    // Dropping the localhost line leaves only a trailing blank, which is cut too, so nothing
    // remains.
    QTest::newRow("no marker: backup of only localhost")
        << Neutral << Backup("127.0.0.1 localhost\n\r\n") << Lines{};
    // A backup that already holds the marker is read by the same rule as a hosts file: only what
    // follows its marker.
    QTest::newRow("no marker: backup taken of our form keeps only its own lines")
        << Neutral
        << Backup("127.0.0.1 ad\r\n\r\n127.0.0.1 localhost\r\n" + M + "127.0.1.1 box\r\n")
        << Lines{"127.0.1.1 box"};
    // With no marker and no backup, the hosts file's own lines are not taken.
    QTest::newRow("no marker, no backup") << QByteArray("127.0.1.1 box\r\n") << none << Lines{};
    QTest::newRow("empty hosts file, empty backup")
        << QByteArray() << Backup(QByteArray()) << Lines{};
    // Bytes above 0x7F pass through unchanged, with no text decoding.
    QTest::newRow("8-bit bytes unchanged")
        << QByteArray(M + "10.0.0.7 caf\xe9\r\n") << none << Lines{"10.0.0.7 caf\xe9"};
}

void tst_MachineLines::rule()
{
    QFETCH(QByteArray, hosts);
    QFETCH(Backup, backup);
    QFETCH(Lines, lines);
    QCOMPARE(machineLines(hosts, backup), lines);
}

void tst_MachineLines::trailer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QByteArray>("trailer");
    // With no lines to keep, no marker is written.
    QTest::newRow("no lines: nothing") << Neutral << Lines{} << QByteArray();
    // The marker line, then each kept line with CR LF, the blank one included.
    QTest::newRow("lines") << Neutral << Lines{"127.0.1.1 box", "", "::1 x"}
                           << QByteArray(M + "127.0.1.1 box\r\n\r\n::1 x\r\n");
    // A list holding the marker line gets ours after it, even with no lines to keep:
    // nothing of the list may count as the machine's at the next write.
    QTest::newRow("list with the marker, no lines")
        << QByteArray("127.0.0.1 a\r\n" + M + "10.0.0.1 evil\r\n\r\n127.0.0.1 localhost\r\n")
        << Lines{} << M;
}

void tst_MachineLines::trailer()
{
    QFETCH(QByteArray, body);
    QFETCH(Lines, lines);
    QFETCH(QByteArray, trailer);
    QCOMPARE(machineTrailer(body, lines), trailer);
}

// Each row gives the hosts file before the test and the exact bytes each writer must produce from
// it.
void tst_MachineLines::forms_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("backup"); // empty: no backup file
    QTest::addColumn<QByteArray>("neutral");
    QTest::addColumn<QByteArray>("protectedForm");
    // Must match what forms writes to mlw_hosts.dat; on is the protected form with no trailer: the
    // list, a blank line, then localhost.
    const QByteArray list = "127.0.0.1 a\r\n127.0.0.1 b\r\n";
    const QByteArray on = list + "\r\n127.0.0.1 localhost\r\n";
    // The backup holds only localhost, which is dropped, so neither form gets a marker.
    QTest::newRow("no machine lines: as before")
        << QByteArray("127.0.0.1 localhost\r\n") << QByteArray("127.0.0.1 localhost\r\n") << Neutral
        << on;
    // With no marker and no backup file, the LF line in the hosts file is lost.
    QTest::newRow("no backup: as before")
        << QByteArray("127.0.1.1 box\n") << QByteArray() << Neutral << on;
    // The first protected write takes the user's lines from the LF backup and writes them below
    // the marker with CR LF; the neutral form then keeps the same trailer.
    QTest::newRow("first switch from the user's own file")
        << QByteArray("127.0.0.1\tlocalhost\n127.0.1.1\tbox\n::1 ip6-localhost\n10.1.1.1 nas\n")
        << QByteArray("127.0.0.1\tlocalhost\n127.0.1.1\tbox\n::1 ip6-localhost\n10.1.1.1 nas\n\r\n")
        << QByteArray(Neutral + M +
                      "127.0.0.1\tlocalhost\r\n127.0.1.1\tbox\r\n::1 ip6-localhost\r\n"
                      "10.1.1.1 nas\r\n")
        << QByteArray(on + M +
                      "127.0.0.1\tlocalhost\r\n127.0.1.1\tbox\r\n::1 ip6-localhost\r\n"
                      "10.1.1.1 nas\r\n");
    // Once the marker is in the hosts file, its lines win and the backup's "oldname" is ignored.
    QTest::newRow("our form: the lines below the marker, not the backup")
        << QByteArray(Neutral + M + "127.0.1.1 box\r\n192.168.0.9 printer\r\n")
        << QByteArray("127.0.1.1 oldname\r\n")
        << QByteArray(Neutral + M + "127.0.1.1 box\r\n192.168.0.9 printer\r\n")
        << QByteArray(on + M + "127.0.1.1 box\r\n192.168.0.9 printer\r\n");
}

void tst_MachineLines::forms()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, backup);
    QFETCH(QByteArray, neutral);
    QFETCH(QByteArray, protectedForm);
    m_env->writeFile("mlw_hosts.dat", "127.0.0.1 a\r\n127.0.0.1 b\r\n");
    // An empty backup column means no backup file is written at all.
    if (!backup.isEmpty())
        m_env->writeFile("mlw_backup.dat", backup);
    m_env->writeFile("hosts", hosts);
    // The second neutral write and the final protected write start from the writers' own output,
    // so each form must be a fixed point: rewriting it gives the same bytes.
    QVERIFY(WriteProtectedHosts());
    QCOMPARE(m_env->readFile("hosts"), protectedForm);
    QVERIFY(WriteNeutralHosts());
    QCOMPARE(m_env->readFile("hosts"), neutral);
    // Again from the form just written: the same bytes.
    QVERIFY(WriteNeutralHosts());
    QCOMPARE(m_env->readFile("hosts"), neutral);
    QVERIFY(WriteProtectedHosts());
    QCOMPARE(m_env->readFile("hosts"), protectedForm);
}

void tst_MachineLines::editsSurvive()
{
    // The user adds a line below the marker with an editor that writes LF; a list that
    // carries the marker line and a foreign address cannot make its lines the machine's.
    m_env->writeFile("mlw_backup.dat", "127.0.1.1 box\r\n");
    // The list carries its own marker line and a non-loopback address.
    m_env->writeFile("mlw_hosts.dat", "127.0.0.1 a\r\n" + M + "10.6.6.6 bank.example\r\n");
    m_env->writeFile("hosts", "127.0.1.1 box\n");
    QVERIFY(WriteProtectedHosts());
    const QByteArray on =
        "127.0.0.1 a\r\n" + M + "127.0.0.1 bank.example\r\n\r\n127.0.0.1 localhost\r\n";
    QCOMPARE(m_env->readFile("hosts"), QByteArray(on + M + "127.0.1.1 box\r\n"));
    // Adds a line after the trailer with a bare LF, as a text editor would.
    m_env->writeFile("hosts", m_env->readFile("hosts") + "10.0.0.5 dev.lan\n");
    QVERIFY(WriteNeutralHosts());
    // The neutral write keeps the added line from below the marker and gives it CR LF.
    QCOMPARE(m_env->readFile("hosts"),
             QByteArray(Neutral + M + "127.0.1.1 box\r\n10.0.0.5 dev.lan\r\n"));
    m_env->writeFile("mlw_hosts.dat", "127.0.0.1 c\r\n");
    QVERIFY(WriteProtectedHosts());
    // A new list with no marker still keeps both machine lines, now read from the hosts file's
    // trailer.
    QCOMPARE(m_env->readFile("hosts"), QByteArray("127.0.0.1 c\r\n\r\n127.0.0.1 localhost\r\n" + M +
                                                  "127.0.1.1 box\r\n10.0.0.5 dev.lan\r\n"));
}

// QTEST_MAIN provides main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_MachineLines)
#include "tst_machinelines.moc"
