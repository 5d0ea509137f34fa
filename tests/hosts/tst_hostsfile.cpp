/*
 * Tests locating, backing up, restoring and neutralizing the system hosts file. HostsFixture
 * builds a fake Windows directory tree in a temporary directory, hands its paths to the fake
 * platform layer through TestEnvironment, and points the backup, block list and hosts paths of
 * appState() at it. Tests then call the hosts functions directly and compare the bytes on disk. In
 * the results shown, BackupHostsFile returns 0 on success and 1 on failure, and BackupExists and
 * BlockListExists check what the stored path names on disk.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "core/SharedOS.h"
#include "hosts/HostsFile.h"
#include "hosts/HostsWriter.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace mlw;

namespace
{

const QByteArray Neutral("# Marlowen\r\n127.0.0.1 localhost\r\n");

// A program directory with its data paths, and a Windows directory whose system
// directory holds drivers/etc/hosts, as the platform layer lays them out.
struct HostsFixture {
    test::TestEnvironment env;
    // Holds the fake Windows directory and, in some tests, files outside the program directory.
    QTemporaryDir system;
    QString windowsDir;
    QString hosts; // the system directory's hosts file

    HostsFixture()
    {
        windowsDir = system.filePath("windows");
        // Creates the whole path down to drivers/etc so the hosts file can be written without
        // making folders.
        QDir().mkpath(windowsDir + "/system32/drivers/etc");
        // Directories are given as local 8-bit bytes, as the platform layer reports them.
        env.directories.windows = windowsDir.toLocal8Bit();
        env.directories.system = (windowsDir + "/system32").toLocal8Bit();
        hosts = windowsDir + "/system32/drivers/etc/hosts";
        AppState& s = appState();
        s.BackupPath = env.path("mlw_backup.dat");
        s.BlockListPath = env.path("mlw_hosts.dat");
        // Set directly, so tests other than locate need not call LocateHostsFile.
        s.HostsPath = hosts;
    }
    void writeHosts(const QByteArray& bytes) const { env.writeFile(hosts, bytes); }
    QByteArray readHosts() const { return env.readFile(hosts); }
    bool backupFileThere() const { return QFile::exists(appState().BackupPath); }
};

} // namespace

class tst_HostsFile : public QObject
{
    Q_OBJECT
private slots:
    void locate_data();
    void locate();
    void directoryBuffers();
    void backupCopiesLines_data();
    void backupCopiesLines();
    void backupNeedsAFileNamedHosts_data();
    void backupNeedsAFileNamedHosts();
    void failedBackupLeavesNoFile();
    void presence_data();
    void presence();
    void restore();
    void restoreKeepsBackupWhenHostsCannotBeWritten();
    void restoreWithoutBackupDoesNothing();
    void neutralHosts();
};

void tst_HostsFile::locate_data()
{
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<uint>("platformId");
    QTest::addColumn<QByteArray>("csd");
    // Which fixture path LocateHostsFile must choose; empty means it must leave HostsPath empty.
    QTest::addColumn<QString>("expected"); // "system", "windows" or empty
    // Version 5.0 and 5.1 on platform 2 use system32/drivers/etc/hosts; 4.10 and 4.90 on platform
    // 1 use hosts in the Windows directory, whatever the csd string.
    QTest::newRow("XP") << 5u << 1u << 2u << QByteArray() << "system";
    QTest::newRow("2000") << 5u << 0u << 2u << QByteArray() << "system";
    QTest::newRow("ME") << 4u << 90u << 1u << QByteArray() << "windows";
    QTest::newRow("98 SE") << 4u << 10u << 1u << QByteArray("A") << "windows";
    QTest::newRow("98") << 4u << 10u << 1u << QByteArray() << "windows";
    // Version 4.0 on either platform, 5.2 and 6.0 give no hosts path.
    QTest::newRow("95") << 4u << 0u << 1u << QByteArray() << QString();
    QTest::newRow("95 OSR2") << 4u << 0u << 1u << QByteArray("C") << QString();
    QTest::newRow("NT 4") << 4u << 0u << 2u << QByteArray() << QString();
    QTest::newRow(".NET") << 5u << 2u << 2u << QByteArray() << QString();
    QTest::newRow("unknown") << 6u << 0u << 2u << QByteArray() << QString();
}

void tst_HostsFile::locate()
{
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(uint, platformId);
    QFETCH(QByteArray, csd);
    QFETCH(QString, expected);
    HostsFixture f;
    f.env.version.setVersion(major, minor, platformId, csd);
    // A stale value proves LocateHostsFile overwrites the path, also with an empty one.
    appState().HostsPath = "stale";
    LocateHostsFile();
    const QString path = expected == "system"    ? f.hosts
                         : expected == "windows" ? f.windowsDir + "/hosts"
                                                 : QString();
    QCOMPARE(appState().HostsPath, path);
}

void tst_HostsFile::directoryBuffers()
{
    test::TestEnvironment env;
    // Seventeen bytes with a NUL inside: everything from the NUL on and the trailing blanks are
    // dropped, giving "/w/windows".
    env.directories.windows = QByteArray("/w/windows  \0junk", 17);
    // 255 bytes plus the terminating NUL do not fit, so SystemDirectory reports nothing rather
    // than a cut path.
    env.directories.system = QByteArray(255, 'x'); // does not fit 255 with its NUL
    QCOMPARE(WindowsDirectory(), QByteArray("/w/windows"));
    QCOMPARE(SystemDirectory(), QByteArray());
    // The default personality keeps its hosts file under the system directory, which
    // could not be had: no hosts path rather than one below the root.
    LocateHostsFile();
    QCOMPARE(appState().HostsPath, QString());
    // Once the system directory can be had, the default personality's path is built under it.
    env.directories.system = "/w/windows/system32";
    LocateHostsFile();
    QCOMPARE(appState().HostsPath, QString("/w/windows/system32/drivers/etc/hosts"));

    // With the basic version query failing, and resetOS called before LocateHostsFile, the stale
    // path is replaced by an empty one.
    env.version.failBasic = true;
    resetOS();
    appState().HostsPath = "stale";
    LocateHostsFile();
    QCOMPARE(appState().HostsPath, QString());
}

void tst_HostsFile::backupCopiesLines_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QByteArray>("backup");
    QTest::newRow("CR LF") << QByteArray("127.0.0.1 localhost\r\n::1 localhost\r\n")
                           << QByteArray("127.0.0.1 localhost\r\n::1 localhost\r\n");
    // A lone CR ends a line and is written as CR LF.
    QTest::newRow("CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    // A lone LF is not a line end: "a\nb\n" is one line and gets one CR LF at its end.
    QTest::newRow("lone LF stays in one line") << QByteArray("a\nb\n") << QByteArray("a\nb\n\r\n");
    // A last line without a line end gets one.
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\r\n") << QByteArray("\r\n\r\n\r\n");
    // Bytes above 0x7F and control bytes are copied unchanged.
    QTest::newRow("8-bit bytes") << QByteArray("# caf\xe9\r\n\x01\xff")
                                 << QByteArray("# caf\xe9\r\n\x01\xff\r\n");
    // An empty hosts file gives an empty backup, which still counts as present.
    QTest::newRow("empty file") << QByteArray("") << QByteArray("");
}

void tst_HostsFile::backupCopiesLines()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QByteArray, backup);
    HostsFixture f;
    f.writeHosts(hosts);
    QVERIFY(!BackupExists());
    // 0 means the backup was made; the hosts file itself is left as it was.
    QCOMPARE(BackupHostsFile(), short(0));
    QCOMPARE(f.env.readFile("mlw_backup.dat"), backup);
    QVERIFY(BackupExists()); // an empty backup counts too
    QCOMPARE(f.readHosts(), hosts);
    // Nothing else is left beside the backup.
    QCOMPARE(QDir(f.env.programDir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"mlw_backup.dat"});
}

void tst_HostsFile::backupNeedsAFileNamedHosts_data()
{
    // An empty relative path means HostsPath is empty.
    QTest::addColumn<QString>("relative"); // below the system temp folder; empty: no path
    QTest::addColumn<bool>("create");
    QTest::addColumn<short>("result");
    QTest::newRow("no hosts file") << "etc/hosts" << false << short(1);
    QTest::newRow("no hosts path") << QString() << false << short(1);
    QTest::newRow("other name") << "etc/hosts.txt" << true << short(1);
    // The file name is compared without regard to case: HOSTS is backed up, hosts.txt and .hosts
    // are not.
    QTest::newRow("name in capitals") << "etc/HOSTS" << true << short(0);
    QTest::newRow("hidden") << "etc/.hosts" << true << short(1);
}

void tst_HostsFile::backupNeedsAFileNamedHosts()
{
    QFETCH(QString, relative);
    QFETCH(bool, create);
    QFETCH(short, result);
    HostsFixture f;
    QDir().mkpath(f.system.filePath("etc"));
    const QString path = relative.isEmpty() ? QString() : f.system.filePath(relative);
    if (create)
        f.env.writeFile(path, "x\r\n");
    appState().HostsPath = path;
    QCOMPARE(BackupHostsFile(), result);
    // A backup file exists exactly when the call returned 0.
    QCOMPARE(f.backupFileThere(), result == 0);
}

void tst_HostsFile::failedBackupLeavesNoFile()
{
    HostsFixture f;
    // A directory named hosts is no file.
    QDir().mkpath(f.hosts);
    QCOMPARE(BackupHostsFile(), short(1));
    QVERIFY(!f.backupFileThere());
    QDir().rmdir(f.hosts);

    // A hosts file that fails while it is read: nothing that looks like a backup stays.
    QVERIFY(QFile::link("/proc/self/mem", f.hosts));
    QCOMPARE(BackupHostsFile(), short(1));
    QVERIFY(!f.backupFileThere());
    // After the failed read the program directory holds no file at all, not even a partial backup.
    QCOMPARE(QDir(f.env.programDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!BackupExists());

    // A backup folder that cannot take the file.
    QFile::remove(f.hosts);
    f.writeHosts("a\r\n");
    // The folder for the backup does not exist, so the backup cannot be created.
    appState().BackupPath = f.env.path("missing/mlw_backup.dat");
    QCOMPARE(BackupHostsFile(), short(1));
    QVERIFY(!f.backupFileThere());
}

void tst_HostsFile::presence_data()
{
    // How the backup path is stored, and what is on disk.
    QTest::addColumn<QString>("stored");     // relative to the program directory
    // What is placed at the stored path before the check; empty leaves nothing there.
    QTest::addColumn<QString>("onDisk");     // "file", "dir", "link", "dangling" or ""
    // "upper" makes the platform report the program directory in capitals.
    QTest::addColumn<QString>("programDir"); // "", or "upper" for a differently cased report
    QTest::addColumn<bool>("expected");
    QTest::newRow("present") << "mlw_backup.dat"
                             << "file"
                             << "" << true;
    QTest::newRow("missing") << "mlw_backup.dat"
                             << ""
                             << "" << false;
    QTest::newRow("a directory") << "mlw_backup.dat"
                                 << "dir"
                                 << "" << false;
    QTest::newRow("link to a file") << "mlw_backup.dat"
                                    << "link"
                                    << "" << true;
    QTest::newRow("dangling link") << "mlw_backup.dat"
                                   << "dangling"
                                   << "" << false;
    QTest::newRow("hidden") << ".mlw_backup.dat"
                            << "file"
                            << "" << false;
    QTest::newRow("not in the program directory") << "sub/mlw_backup.dat"
                                                  << "file"
                                                  << "" << false;
    // A program directory reported in other case still matches the stored path.
    QTest::newRow("directory case differs") << "mlw_backup.dat"
                                            << "file"
                                            << "upper" << true;
}

void tst_HostsFile::presence()
{
    QFETCH(QString, stored);
    QFETCH(QString, onDisk);
    QFETCH(QString, programDir);
    QFETCH(bool, expected);
    test::TestEnvironment env;
    // The stored path is resolved against the program directory; its parent is made so "sub/..."
    // can be written.
    const QString path = env.path(stored);
    QDir().mkpath(QFileInfo(path).path());
    if (onDisk == "file") {
        env.writeFile(path, "");
    } else if (onDisk == "dir") {
        QDir().mkpath(path);
    } else if (onDisk == "link") {
        env.writeFile("target.dat", "x");
        QVERIFY(QFile::link(env.path("target.dat"), path));
    } else if (onDisk == "dangling") {
        QVERIFY(QFile::link(env.path("gone.dat"), path));
    }
    if (programDir == "upper")
        env.directories.program = env.programDir().toUpper().toLocal8Bit();
    // Both paths name the same entry, so both presence checks must give the same answer.
    appState().BackupPath = path;
    appState().BlockListPath = path;
    QCOMPARE(BackupExists(), expected);
    QCOMPARE(BlockListExists(), expected);
}

void tst_HostsFile::restore()
{
    HostsFixture f;
    // A lone LF, a CR LF and a last line without an end, backed up as "mine\nwith lone
    // LF\r\nlast\r\n".
    f.writeHosts("mine\nwith lone LF\r\nlast");
    QCOMPARE(BackupHostsFile(), short(0));
    WriteNeutralHosts();
    // The lines of the backup are the machine's own, kept below the neutral form.
    QCOMPARE(f.readHosts(), Neutral + "# Marlowen: the lines below are this machine's own and are "
                                      "kept\r\nmine\r\nwith lone LF\r\nlast\r\n");

    RestoreHostsFile();
    // Restore writes the backup's bytes back, so the lone LF returns, and then deletes the backup.
    QCOMPARE(f.readHosts(), QByteArray("mine\nwith lone LF\r\nlast\r\n"));
    QVERIFY(!f.backupFileThere());
    QVERIFY(!BackupExists());

    // The next backup takes whatever the hosts file holds then.
    f.writeHosts("new\r\n");
    // After a restore the backup is gone, so a new backup is made from the current hosts file.
    QCOMPARE(BackupHostsFile(), short(0));
    QCOMPARE(f.env.readFile("mlw_backup.dat"), QByteArray("new\r\n"));
}

void tst_HostsFile::restoreKeepsBackupWhenHostsCannotBeWritten()
{
    HostsFixture f;
    f.env.writeFile("mlw_backup.dat", "saved\r\n");
    // The hosts file cannot be written into a folder that does not exist; the backup must survive.
    appState().HostsPath = f.system.filePath("missing/hosts");
    RestoreHostsFile();
    QVERIFY(f.backupFileThere());

    // With no hosts path at all the backup is also kept, with its bytes unchanged.
    appState().HostsPath.clear();
    RestoreHostsFile();
    QVERIFY(f.backupFileThere());
    QCOMPARE(f.env.readFile("mlw_backup.dat"), QByteArray("saved\r\n"));
}

void tst_HostsFile::restoreWithoutBackupDoesNothing()
{
    HostsFixture f;
    f.writeHosts("as it is");
    // Without a backup, RestoreHostsFile leaves the hosts file untouched.
    RestoreHostsFile();
    QCOMPARE(f.readHosts(), QByteArray("as it is"));
    // A backup that is a directory is not a backup.
    QDir().mkpath(appState().BackupPath);
    RestoreHostsFile();
    QCOMPARE(f.readHosts(), QByteArray("as it is"));
}

void tst_HostsFile::neutralHosts()
{
    HostsFixture f;
    QCOMPARE(Neutral.size(), 33);
    // Created when missing, and replaces a longer content entirely.
    WriteNeutralHosts();
    QCOMPARE(f.readHosts(), Neutral);
    // 5000 bytes are replaced by the 33 neutral bytes, so no tail of the old content stays.
    f.writeHosts(QByteArray(5000, 'x'));
    WriteNeutralHosts();
    QCOMPARE(f.readHosts(), Neutral);

    // Nothing to write to: skipped without a fault.
    appState().HostsPath.clear();
    WriteNeutralHosts();
    appState().HostsPath = f.system.filePath("missing/hosts");
    WriteNeutralHosts();
    // With the folder missing no hosts file is created there.
    QVERIFY(!QFile::exists(appState().HostsPath));

    // replaceFileContent reports false for an empty path and true after writing.
    QVERIFY(!replaceFileContent(QString(), "x"));
    QVERIFY(replaceFileContent(f.hosts, "y"));
    QCOMPARE(f.readHosts(), QByteArray("y"));
}

QTEST_MAIN(tst_HostsFile)
#include "tst_hostsfile.moc"
