// Version personalities, directories, the single-instance lock, the platform
// configuration file and environment expansion.
#include "platform/Environment.h"
#include "platform/LinuxDirectories.h"
#include "platform/LinuxPlatform.h"
#include "platform/LinuxSingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mlw::platform;

// Runs Qt Test cases against the Linux platform layer: version personalities, directory setup, the
// single-instance lock, the platform configuration file and environment expansion. Before each
// test, init() makes a fresh temporary folder and points the XDG config, data and runtime
// variables into it. Every object under test therefore reads and writes only below that folder.
// cleanup() deletes the folder afterwards. Data-driven cases pair a `_data` function, which builds
// a row table, with a test function of the same name that QFETCHes each row and runs once per row.
class tst_LinuxPlatform : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void personalities_data();
    void personalities();
    void recordSizeIsChecked();

    void programDirectory();
    void installedProgramDirectory_data();
    void installedProgramDirectory();
    void defaultsFillOnlyWhatIsMissing();
    void splitExePath_data();
    void splitExePath();
    void windowsDirectories();
    void hostsLinksArePointedAgain();
    void regularHostsFileIsKept_data();
    void regularHostsFileIsKept();
    void directoriesFailEmpty();

    void lockIsExclusive();
    void lockHeldAgainstOtherProcess();
    void lockNotInherited();
    void lockRefusesLink();
    void lockRefusesForeignFile();
    void lockFileLocation();

    void xdgFallbacks();

    void platformConfig_data();
    void platformConfig();
    void platformConfigFromXdg();

    void expand_data();
    void expand();

private:
    // The platform classes take paths as byte arrays, so the temporary folder's QString path is
    // encoded to the local 8-bit form here.
    QByteArray path(const QString& relative) const
    {
        return QFile::encodeName(m_dir->filePath(relative));
    }
    void writeFile(const QString& relative, const QByteArray& bytes) const;

    // Replaced in each init() and dropped in each cleanup(), so no test sees files left by
    // another.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_LinuxPlatform::init()
{
    // A new folder per test keeps lock files, copied defaults and symlinks from one case out of
    // the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the runtime folder is created ahead of time, because the lock tests need it to exist;
    // without it the lock file would move to the fallback under /tmp. The config and data folders
    // are left for the code under test to create.
    QVERIFY(QDir(m_dir->path()).mkpath("runtime"));
    // Pointing all three XDG variables into the temporary folder keeps the tests away from the
    // user's real configuration, data and lock.
    qputenv("XDG_CONFIG_HOME", path("config"));
    qputenv("XDG_DATA_HOME", path("data"));
    qputenv("XDG_RUNTIME_DIR", path("runtime"));
}

void tst_LinuxPlatform::cleanup()
{
    // Destroying the QTemporaryDir removes the folder and everything the test wrote into it.
    m_dir.reset();
}

void tst_LinuxPlatform::writeFile(const QString& relative, const QByteArray& bytes) const
{
    // Creates any missing parent folders first, so a single call can place a file several levels
    // deep, as in "data/marlowen/windows/hosts".
    QDir().mkpath(QFileInfo(m_dir->filePath(relative)).path());
    QFile f(m_dir->filePath(relative));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// ---- version information

void tst_LinuxPlatform::personalities_data()
{
    // Each row names a personality and gives the values that both the basic and the extended
    // version records should report for it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<uint>("build");
    QTest::addColumn<uint>("platformId");
    QTest::addColumn<QByteArray>("csd");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<uint>("spMajor");
    QTest::addColumn<uint>("suite");
    QTest::addColumn<uint>("productType");
    using B = QByteArray;
    QTest::newRow("xp") << "xp" << 5u << 1u << 2600u << 2u << B("Service Pack 3") << true << 3u
                        << 0x100u << 1u;
    // Surrounding blanks and upper case in the name must still select the same personality as
    // "xp".
    QTest::newRow("letter case and blanks")
        << " XP " << 5u << 1u << 2600u << 2u << B("Service Pack 3") << true << 3u << 0x100u << 1u;
    QTest::newRow("2000") << "2000" << 5u << 0u << 2195u << 2u << B("Service Pack 4") << true << 4u
                          << 0u << 1u;
    QTest::newRow("2003") << "2003" << 5u << 2u << 3790u << 2u << B("Service Pack 2") << true << 2u
                          << 0x110u << 3u;
    QTest::newRow("vista") << "vista" << 6u << 0u << 6002u << 2u << B("Service Pack 2") << true
                           << 2u << 0x100u << 1u;
    QTest::newRow("nt4") << "nt4" << 4u << 0u << 1381u << 2u << B("Service Pack 6") << true << 6u
                         << 0u << 1u;
    // Rows with `extended` false expect getVersionEx to fail. Their service pack, suite and
    // product values are placeholders that are never compared.
    QTest::newRow("me") << "me" << 4u << 90u << 0x045A0BB8u << 1u << B(" ") << false << 0u << 0u
                        << 0u;
    QTest::newRow("98se") << "98se" << 4u << 10u << 0x040A08AEu << 1u << B(" A ") << false << 0u
                          << 0u << 0u;
    QTest::newRow("98") << "98" << 4u << 10u << 0x040A07CEu << 1u << B(" ") << false << 0u << 0u
                        << 0u;
    // An empty csd column means the personality reports an empty service-pack string.
    QTest::newRow("95") << "95" << 4u << 0u << 0x040003B6u << 1u << B() << false << 0u << 0u << 0u;
    QTest::newRow("95osr2") << "95osr2" << 4u << 0u << 0x04000457u << 1u << B(" B ") << false << 0u
                            << 0u << 0u;
}

void tst_LinuxPlatform::personalities()
{
    QFETCH(QString, name);
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(uint, build);
    QFETCH(uint, platformId);
    QFETCH(QByteArray, csd);
    QFETCH(bool, extended);
    QFETCH(uint, spMajor);
    QFETCH(uint, suite);
    QFETCH(uint, productType);

    PlatformConfig config;
    config.windowsVersion = name;
    const auto version = makeVersionInfo(config);
    OsVersionInfo basic;
    QVERIFY(version->getVersion(basic));
    QCOMPARE(basic.major, major);
    QCOMPARE(basic.minor, minor);
    QCOMPARE(basic.build, build);
    QCOMPARE(basic.platformId, platformId);
    QCOMPARE(basic.csdVersion, csd);

    OsVersionInfoEx ex;
    // Sentinel value: if getVersionEx fails, it must not write into the record, and a changed
    // suiteMask would show that it did.
    ex.suiteMask = 0xbeef;
    QCOMPARE(version->getVersionEx(ex), extended);
    if (!extended) {
        QCOMPARE(ex.suiteMask, std::uint16_t(0xbeef)); // left as it was
        return;
    }
    QCOMPARE(ex.major, major);
    QCOMPARE(ex.build, build);
    QCOMPARE(ex.csdVersion, csd);
    QCOMPARE(ex.servicePackMajor, std::uint16_t(spMajor));
    // The table has no minor service pack column, because every personality is expected to report
    // 0 there.
    QCOMPARE(ex.servicePackMinor, std::uint16_t(0));
    QCOMPARE(ex.suiteMask, std::uint16_t(suite));
    QCOMPARE(ex.productType, std::uint8_t(productType));
}

void tst_LinuxPlatform::recordSizeIsChecked()
{
    const auto xp = makeVersionInfo(PlatformConfig{});
    OsVersionInfo basic;
    // A record whose size field is 0 is refused, and the record stays untouched, so major keeps
    // its default of 0.
    basic.sizeField = 0;
    QVERIFY(!xp->getVersion(basic));
    QCOMPARE(basic.major, 0u);
    OsVersionInfoEx ex;
    QVERIFY(xp->getVersion(ex)); // the larger record also answers the basic query
    // Once sizeField is changed to 148, the extended query refuses the record.
    ex.sizeField = 148;
    QVERIFY(!xp->getVersionEx(ex));

    PlatformConfig config;
    config.windowsVersion = "98";
    OsVersionInfoEx ex98;
    // For a personality without extended information, even the basic query rejects an
    // extended-sized record.
    QVERIFY(!makeVersionInfo(config)->getVersion(ex98));

    // An unknown name still yields an object, but that object answers neither query.
    config.windowsVersion = "3.1";
    const auto unknown = makeVersionInfo(config);
    OsVersionInfo none;
    QVERIFY(!unknown->getVersion(none));
    QVERIFY(!unknown->getVersionEx(ex));
}

// ---- directories

void tst_LinuxPlatform::programDirectory()
{
    // With a default config and the test binary running from its build folder, the program
    // directory is the executable's own folder. The name is split from the path, and there is no
    // suffix.
    const auto dirs = makeDirectories(PlatformConfig{});
    QCOMPARE(dirs->programDirectory(), QFile::encodeName(QCoreApplication::applicationDirPath()));
    QCOMPARE(dirs->exeName(), QByteArray("tst_linuxplatform"));
    QCOMPARE(dirs->exeSuffix(), QByteArray());
}

void tst_LinuxPlatform::installedProgramDirectory_data()
{
    // An empty `exe` is the running executable (this test, in its build folder).
    QTest::addColumn<QString>("exe");
    // binDir is the installed layout's bin folder. "<self>" stands for the running test's folder,
    // so that the build folder counts as installed.
    QTest::addColumn<QString>("binDir");
    QTest::addColumn<bool>("installed");
    // A portable copy runs from a folder that exists and is not the bin folder, so its own folder
    // stays the program directory.
    QTest::newRow("portable copy") << "portable/marlowen"
                                   << "usr/bin" << false;
    QTest::newRow("package's folder, writable") << "usr/bin/marlowen"
                                                << "usr/bin" << true;
    // An executable whose folder does not exist is still treated as installed.
    QTest::newRow("folder not there") << "gone/marlowen"
                                      << "usr/bin" << true;
    QTest::newRow("running from a build tree") << ""
                                               << "usr/bin" << false;
    QTest::newRow("running from the package's folder") << ""
                                                       << "<self>" << true;
}

void tst_LinuxPlatform::installedProgramDirectory()
{
    QFETCH(QString, exe);
    QFETCH(QString, binDir);
    QFETCH(bool, installed);
    QVERIFY(QDir(m_dir->path()).mkpath("portable"));
    QVERIFY(QDir(m_dir->path()).mkpath("usr/bin"));
    // These two files stand in the share folder as defaults, to be copied into the per-user
    // program directory when the program counts as installed.
    writeFile("usr/share/marlowen/mlw_img.dat", "GIF89a");
    writeFile("usr/share/marlowen/mlw_hosts.dat", "127.0.0.1 ads.example.test\r\n");
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationDirPath());
    const QByteArray exePath = exe.isEmpty() ? QByteArray() : path(exe);
    // Arguments are the data home, the hosts path, the installed layout (bin folder, share folder)
    // and the executable path. An empty exePath makes the class use the running executable.
    LinuxDirectories dirs(path("data"), "/etc/hosts",
                          {binDir == "<self>" ? self : path(binDir), path("usr/share/marlowen")},
                          exePath);

    const QByteArray folder =
        exe.isEmpty() ? self : QFile::encodeName(QFileInfo(QFile::decodeName(exePath)).path());
    QCOMPARE(dirs.executableDirectory(), folder);
    const QByteArray program = dirs.programDirectory();
    if (!installed) {
        QCOMPARE(program, folder);
        // In a portable run no defaults are copied next to the executable. This file check is
        // skipped for the test's own build folder, and no per-user folder may appear.
        QVERIFY(!QFile::exists(QFile::decodeName(program + "/mlw_img.dat")) || exe.isEmpty());
        QVERIFY(!QFile::exists(m_dir->filePath("data/marlowen")));
        return;
    }
    QCOMPARE(program, path("data/marlowen"));
    // The per-user copy must not be readable by other users.
    QCOMPARE(QFileInfo(QFile::decodeName(program)).permissions() & QFile::ReadOther,
             QFile::Permissions());
    QFile image(QFile::decodeName(program + "/mlw_img.dat"));
    QVERIFY(image.open(QIODevice::ReadOnly));
    QCOMPARE(image.readAll(), QByteArray("GIF89a"));
    QFile list(QFile::decodeName(program + "/mlw_hosts.dat"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), QByteArray("127.0.0.1 ads.example.test\r\n"));
}

// The user's own files win over the defaults; what is missing comes back at the next
// start (after Restore has deleted the block list, say).
void tst_LinuxPlatform::defaultsFillOnlyWhatIsMissing()
{
    writeFile("defaults/mlw_img.dat", "default picture");
    writeFile("defaults/mlw_hosts.dat", "default list");
    // A subfolder of the defaults folder must not be copied into the program directory.
    writeFile("defaults/sub/mlw_html.dat", "not a file of the folder itself");
    writeFile("defaults/marlowen-browser-agent.xpi", "another installed file");
    writeFile("data/marlowen/mlw_img.dat", "my picture");
    // The braces end `dirs` before the files are read, so the checks below see what stays on disk
    // after the object is gone.
    const InstalledLayout layout{path("bin"), path("defaults")};
    {
        LinuxDirectories dirs(path("data"), "/etc/hosts", layout, path("bin/marlowen"));
        QCOMPARE(dirs.programDirectory(), path("data/marlowen"));
    }
    const auto read = [&](const QString& name) {
        QFile f(m_dir->filePath("data/marlowen/" + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    // The user's existing image is kept, and only the missing block list is filled in from the
    // defaults.
    QCOMPARE(read("mlw_img.dat"), QByteArray("my picture"));
    QCOMPARE(read("mlw_hosts.dat"), QByteArray("default list"));
    QVERIFY(!QFile::exists(m_dir->filePath("data/marlowen/sub")));
    QVERIFY(!QFile::exists(m_dir->filePath("data/marlowen/marlowen-browser-agent.xpi")));

    QVERIFY(QFile::remove(m_dir->filePath("data/marlowen/mlw_hosts.dat")));
    // A fresh object, standing for the next start, copies the deleted block list back from the
    // defaults.
    LinuxDirectories next(path("data"), "/etc/hosts", layout, path("bin/marlowen"));
    QCOMPARE(next.programDirectory(), path("data/marlowen"));
    QCOMPARE(read("mlw_hosts.dat"), QByteArray("default list"));

    // Defaults that are not there leave an empty program directory, not a failure.
    LinuxDirectories bare(path("data2"), "/etc/hosts", {path("bin"), path("nowhere")},
                          path("bin/marlowen"));
    QCOMPARE(bare.programDirectory(), path("data2/marlowen"));
    QVERIFY(QFileInfo(m_dir->filePath("data2/marlowen")).isDir());
}

void tst_LinuxPlatform::splitExePath_data()
{
    QTest::addColumn<QByteArray>("exe");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("usual") << QByteArray("/usr/bin/marlowen") << QByteArray("/usr/bin")
                           << QByteArray("marlowen");
    // A path at the root keeps "/" as the folder instead of an empty string.
    QTest::newRow("at the root") << QByteArray("/marlowen") << QByteArray("/")
                                 << QByteArray("marlowen");
    QTest::newRow("dots and blanks kept")
        << QByteArray("/opt/my apps/marlowen-1.5") << QByteArray("/opt/my apps")
        << QByteArray("marlowen-1.5");
    // An empty path gives an empty folder and an empty name.
    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray();
}

void tst_LinuxPlatform::splitExePath()
{
    QFETCH(QByteArray, exe);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QByteArray gotFolder, gotName;
    LinuxDirectories::splitExePath(exe, &gotFolder, &gotName);
    QCOMPARE(gotFolder, folder);
    QCOMPARE(gotName, name);
}

void tst_LinuxPlatform::windowsDirectories()
{
    writeFile("etc/hosts", "127.0.0.1 localhost\r\n");
    PlatformConfig config;
    config.hostsFile = m_dir->filePath("etc/hosts");
    const auto dirs = makeDirectories(config);

    // The emulated folder tree lives under the per-user program directory, with system32 below it.
    const QByteArray windows = path("data/marlowen/windows");
    QCOMPARE(dirs->systemDirectory(), windows + "/system32");
    QCOMPARE(dirs->windowsDirectory(), windows);
    // Both places where a hosts file is looked up must be symlinks to the configured hosts file,
    // and reading through them gives its contents.
    for (const QByteArray& link : {windows + "/hosts", windows + "/system32/drivers/etc/hosts"}) {
        const QFileInfo info(QFile::decodeName(link));
        QVERIFY2(info.isSymLink(), link.constData());
        QCOMPARE(info.symLinkTarget(), config.hostsFile);
        QFile f(info.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("127.0.0.1 localhost\r\n"));
    }
}

void tst_LinuxPlatform::hostsLinksArePointedAgain()
{
    const QByteArray etc = path("data/marlowen/windows/system32/drivers/etc");
    QVERIFY(QDir().mkpath(QFile::decodeName(etc)));
    // A stale link to some other target is placed first. Building the directories must point it at
    // the configured file again.
    QCOMPARE(::symlink("/elsewhere/hosts", (etc + "/hosts").constData()), 0);
    PlatformConfig config;
    config.hostsFile = m_dir->filePath("my hosts");
    const auto dirs = makeDirectories(config);
    QVERIFY(!dirs->systemDirectory().isEmpty());
    QCOMPARE(QFileInfo(QFile::decodeName(etc + "/hosts")).symLinkTarget(), config.hostsFile);
    // The listing includes system entries, so a leftover of any type next to the link, such as a
    // temporary or backup file, would make the check fail.
    QCOMPARE(QDir(QFile::decodeName(etc))
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"hosts"});
}

void tst_LinuxPlatform::regularHostsFileIsKept_data()
{
    QTest::addColumn<QString>("entry"); // below data/marlowen/windows
    QTest::addColumn<bool>("folder");   // a folder there instead of a file
    QTest::newRow("windows, file") << "hosts" << false;
    QTest::newRow("system, file") << "system32/drivers/etc/hosts" << false;
    QTest::newRow("system, folder") << "system32/drivers/etc/hosts" << true;
}

void tst_LinuxPlatform::regularHostsFileIsKept()
{
    // Something else where a hosts link belongs is left alone, and the folder that would
    // lead to it is not given out: protection must not write that file in place of the
    // system's hosts file.
    QFETCH(QString, entry);
    QFETCH(bool, folder);
    const QString base = "data/marlowen/windows/";
    writeFile("etc/hosts", "127.0.0.1 localhost\r\n");
    if (folder)
        QVERIFY(QDir().mkpath(m_dir->filePath(base + entry)));
    else
        writeFile(base + entry, "the user's own");
    PlatformConfig config;
    config.hostsFile = m_dir->filePath("etc/hosts");
    const auto dirs = makeDirectories(config);
    // If the entry in the windows folder is occupied, windowsDirectory comes back empty but
    // systemDirectory is still given, and the other way round for the system32 entry.
    const bool windowsEntry = entry == "hosts";
    QCOMPARE(dirs->windowsDirectory(), windowsEntry ? QByteArray() : path("data/marlowen/windows"));
    QCOMPARE(dirs->systemDirectory(),
             windowsEntry ? path("data/marlowen/windows/system32") : QByteArray());
    const QFileInfo info(m_dir->filePath(base + entry));
    QVERIFY(!info.isSymLink());
    if (!folder) {
        QFile f(info.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the user's own"));
    }
    // The other link is still made.
    const QString other = windowsEntry ? "system32/drivers/etc/hosts" : "hosts";
    QCOMPARE(QFileInfo(m_dir->filePath(base + other)).symLinkTarget(), config.hostsFile);
}

void tst_LinuxPlatform::directoriesFailEmpty()
{
    // A regular file where the program's data folder belongs makes the folder tree impossible.
    // Both directories then come back empty instead of pointing somewhere unusable.
    writeFile("data/marlowen", "not a folder");
    const auto dirs = makeDirectories(PlatformConfig{});
    QCOMPARE(dirs->windowsDirectory(), QByteArray());
    QCOMPARE(dirs->systemDirectory(), QByteArray());
}

// ---- single instance

void tst_LinuxPlatform::lockIsExclusive()
{
    auto first = makeSingleInstance();
    QVERIFY(first->acquire());
    // Calling acquire again on the same object keeps the lock and reports success.
    QVERIFY(first->acquire()); // asking again keeps the claim
    QVERIFY(QFile::exists(m_dir->filePath("runtime/marlowen.lock")));
    // A second object in the same process cannot take a lock that is already held.
    QVERIFY(!makeSingleInstance()->acquire());
    // Destroying the holder releases the lock, so a new object can take it.
    first.reset();
    QVERIFY(makeSingleInstance()->acquire());
}

namespace
{

// Whether a child process can take the lock, asked in a child of this process.
int childAcquires()
{
    // The child inherits the environment, so makeSingleInstance there uses the same lock file
    // under the test's runtime folder.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(makeSingleInstance()->acquire() ? 0 : 1);
    int status = 0;
    // Returns -1 if the fork fails, if waiting fails or if the child did not exit normally.
    // Otherwise it returns 1 when the child got the lock and 0 when it did not.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 0 ? 1 : 0;
}

} // namespace

void tst_LinuxPlatform::lockHeldAgainstOtherProcess()
{
    {
        auto held = makeSingleInstance();
        QVERIFY(held->acquire());
        // The child is refused while this process holds the lock in the inner scope.
        QCOMPARE(childAcquires(), 0);
    }
    // Once the holder has gone out of scope, the child gets the lock.
    QCOMPARE(childAcquires(), 1);
}

void tst_LinuxPlatform::lockNotInherited()
{
    // A program started while the lock is held must not keep it after this one ends.
    auto held = makeSingleInstance();
    QVERIFY(held->acquire());
    QProcess child;
    // The child is started while the lock is held, so an inherited lock descriptor would keep the
    // lock alive after `held` is released.
    child.start("sleep", {"30"});
    QVERIFY(child.waitForStarted());
    held.reset();
    // The result is saved and checked only after the child is killed and reaped, so a failed check
    // never leaves the sleep process running.
    const bool free = makeSingleInstance()->acquire();
    child.kill();
    child.waitForFinished();
    QVERIFY(free);
}

void tst_LinuxPlatform::lockRefusesLink()
{
    const QByteArray target = path("target");
    const QByteArray lock = path("runtime/marlowen.lock");
    // The lock path is a symlink to a target that does not exist. Following it would create the
    // target.
    QCOMPARE(::symlink(target.constData(), lock.constData()), 0);
    LinuxSingleInstance instance(lock);
    QVERIFY(!instance.acquire());
    QVERIFY(!QFile::exists(QFile::decodeName(target)));
}

void tst_LinuxPlatform::lockRefusesForeignFile()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give a file to another user");
    const QByteArray lock = path("runtime/marlowen.lock");
    writeFile("runtime/marlowen.lock", {});
    // With the lock file handed to another user's ids, acquire must refuse it.
    QCOMPARE(::chown(lock.constData(), 65534, 65534), 0);
    LinuxSingleInstance instance(lock);
    QVERIFY(!instance.acquire());
}

void tst_LinuxPlatform::lockFileLocation()
{
    const QByteArray fallback = "/tmp/marlowen-" + QByteArray::number(::getuid()) + ".lock";
    QCOMPARE(LinuxSingleInstance::defaultLockFile(), path("runtime/marlowen.lock"));
    // A trailing slash on the runtime folder gives the same lock path.
    qputenv("XDG_RUNTIME_DIR", path("runtime") + "/");
    QCOMPARE(LinuxSingleInstance::defaultLockFile(), path("runtime/marlowen.lock"));
    // A runtime folder that does not exist, a relative one or an unset variable all lead to the
    // per-user fallback under /tmp, named by the real user id.
    qputenv("XDG_RUNTIME_DIR", path("missing"));
    QCOMPARE(LinuxSingleInstance::defaultLockFile(), fallback);
    qputenv("XDG_RUNTIME_DIR", "relative/dir");
    QCOMPARE(LinuxSingleInstance::defaultLockFile(), fallback);
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(LinuxSingleInstance::defaultLockFile(), fallback);
}

// ---- XDG folders

void tst_LinuxPlatform::xdgFallbacks()
{
    // Unset, empty or relative XDG variables give way to the home folder's defaults.
    const QByteArray savedHome = qgetenv("HOME");
    // HOME is moved into the temporary folder, so the fallbacks resolve to paths that can be
    // checked and nothing touches the real home folder.
    qputenv("HOME", path("home"));
    qunsetenv("XDG_CONFIG_HOME");
    // A relative data home is ignored like an unset one, giving home/.local/share.
    qputenv("XDG_DATA_HOME", "relative/data");
    const QByteArray windows = makeDirectories(PlatformConfig{})->windowsDirectory();
    writeFile("home/.config/marlowen/platform.conf", "[system]\nwindows_version=me\n");
    const QString version = PlatformConfig::load().windowsVersion;
    // The registry store follows the same config fallback and keeps its file in the same folder as
    // platform.conf.
    const long set = makeRegistryStore()->setValue(HKEY_CURRENT_USER, "v", regtype::Sz, "1");
    // An empty XDG_CONFIG_HOME must give the same folder as an unset one, so the value written
    // above is found again.
    qputenv("XDG_CONFIG_HOME", "");
    const long found =
        makeRegistryStore()->queryValue(HKEY_CURRENT_USER, "v", nullptr, nullptr, 0, nullptr);
    // HOME is restored before any check, so a failing comparison cannot leave it pointing into the
    // temporary folder that cleanup deletes.
    qputenv("HOME", savedHome);

    QCOMPARE(windows, path("home/.local/share/marlowen/windows"));
    QCOMPARE(version, QString("me"));
    QCOMPARE(set, status::Success);
    QVERIFY(QFile::exists(m_dir->filePath("home/.config/marlowen/registry.reg")));
    QCOMPARE(found, status::Success);
}

// ---- platform configuration

void tst_LinuxPlatform::platformConfig_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("hosts");
    // Without a file, the defaults are version "xp" and hosts file /etc/hosts.
    QTest::newRow("absent") << QByteArray() << "xp"
                            << "/etc/hosts";
    QTest::newRow("both") << QByteArray("[system]\nwindows_version=98se\nhosts_file=/srv/hosts\n")
                          << "98se"
                          << "/srv/hosts";
    // Section and key names ignore case and surrounding blanks, and values are trimmed. The value
    // starts after the first '=', so "/a b/h=1" keeps its inner blank and '='. The version is
    // lowercased, but the hosts path keeps its case.
    QTest::newRow("case, blanks, CR LF")
        << QByteArray("[ System ]\r\n  Windows_Version = ME \r\nHOSTS_FILE= /a b/h=1 \r\n") << "me"
        << "/a b/h=1";
    // Lines starting with ';' or '#' are comments.
    QTest::newRow("comments") << QByteArray("; machine\n[system]\n#windows_version=95\n") << "xp"
                              << "/etc/hosts";
    // Keys before any section or inside another section are ignored.
    QTest::newRow("other section")
        << QByteArray("windows_version=95\n[other]\nhosts_file=/x\n") << "xp"
        << "/etc/hosts";
    // Empty values keep the defaults instead of clearing them.
    QTest::newRow("empty values") << QByteArray("[system]\nwindows_version=\nhosts_file=\n") << "xp"
                                  << "/etc/hosts";
    // An unknown version name is stored lowercased, not rejected. makeVersionInfo decides later
    // that it answers nothing.
    QTest::newRow("unknown version kept")
        << QByteArray("[system]\nwindows_version=Longhorn\n") << "longhorn"
        << "/etc/hosts";
    // A repeated key overrides the earlier one, and a last line without a newline is still read.
    QTest::newRow("last wins") << QByteArray("[system]\nwindows_version=95\nwindows_version=nt4")
                               << "nt4"
                               << "/etc/hosts";
    // Malformed lines are skipped. An unclosed "[system" does not open the section, so only the
    // later hosts_file counts.
    QTest::newRow("junk lines") << QByteArray("[system\nnonsense\n=\n[system]\nhosts_file=/h")
                                << "xp"
                                << "/h";
}

void tst_LinuxPlatform::platformConfig()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, version);
    QFETCH(QString, hosts);
    const QString file = m_dir->filePath("platform.conf");
    // The "absent" row writes no file at all, so loadFile is tested on a path that does not exist.
    if (!text.isEmpty())
        writeFile("platform.conf", text);
    const PlatformConfig config = PlatformConfig::loadFile(file);
    QCOMPARE(config.windowsVersion, version);
    QCOMPARE(config.hostsFile, hosts);
}

void tst_LinuxPlatform::platformConfigFromXdg()
{
    // Before a file exists under the test's XDG config folder, load gives the default version.
    QCOMPARE(PlatformConfig::load().windowsVersion, QString("xp"));
    // load reads platform.conf from the program's folder under XDG_CONFIG_HOME.
    writeFile("config/marlowen/platform.conf", "[system]\nwindows_version=2000\n");
    QCOMPARE(PlatformConfig::load().windowsVersion, QString("2000"));
}

// ---- environment expansion

void tst_LinuxPlatform::expand_data()
{
    // The variables are set in the data function. It runs in the same process before the rows are
    // used, so expand sees them.
    qputenv("MLW_A", "alpha");
    qputenv("MLW_EMPTY", "");
    qunsetenv("MLW_UNSET");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<uint>("capacity");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<uint>("needed");
    using B = QByteArray;
    // needed counts the terminating byte, so an empty source needs 1 and "plain" needs 5 + 1 = 6.
    QTest::newRow("empty") << B() << 10u << B() << 1u;
    QTest::newRow("plain") << B("plain") << 10u << B("plain") << 6u;
    QTest::newRow("one") << B("%MLW_A%") << 10u << B("alpha") << 6u;
    QTest::newRow("two") << B("x%MLW_A%y%MLW_A%") << 20u << B("xalphayalpha") << 13u;
    // An unset variable is copied with its percent signs: 11 bytes + 1 = 12.
    QTest::newRow("unknown") << B("%MLW_UNSET%") << 20u << B("%MLW_UNSET%") << 12u;
    // The unknown name keeps its opening '%', and its closing '%' then opens "%MLW_A%":
    // "%MLW_UNSET" (10) + "alpha" (5) + 1 = 16.
    QTest::newRow("unknown then known")
        << B("%MLW_UNSET%MLW_A%") << 20u << B("%MLW_UNSETalpha") << 16u;
    QTest::newRow("lone percent") << B("50% off") << 20u << B("50% off") << 8u;
    QTest::newRow("double percent") << B("%%") << 20u << B("%%") << 3u;
    QTest::newRow("unclosed") << B("%MLW_A") << 20u << B("%MLW_A") << 7u;
    // A variable that is set but empty expands to nothing: "[]" + 1 = 3.
    QTest::newRow("empty variable") << B("[%MLW_EMPTY%]") << 20u << B("[]") << 3u;
    // Bytes above 127 are copied as they are: 1 + 5 + 1 + 1 = 8.
    QTest::newRow("8-bit") << B("\xe9%MLW_A%\xff") << 20u
                           << B("\xe9"
                                "alpha\xff")
                           << 8u;
    QTest::newRow("exact fit") << B("%MLW_A%") << 6u << B("alpha") << 6u;
    // With room for 3 bytes, the output holds "al" plus the terminator, and the return value still
    // reports the 6 needed.
    QTest::newRow("too small") << B("%MLW_A%") << 3u << B("al") << 6u;
    // With no room the output is emptied, yet the needed size is still returned.
    QTest::newRow("no room") << B("%MLW_A%") << 0u << B() << 6u;
}

void tst_LinuxPlatform::expand()
{
    QFETCH(QByteArray, source);
    QFETCH(uint, capacity);
    QFETCH(QByteArray, expected);
    QFETCH(uint, needed);
    // The output starts non-empty, so each row shows that it is always replaced, even when the
    // capacity is 0.
    QByteArray out = "untouched";
    QCOMPARE(expandEnvironmentStrings(source, &out, capacity), needed);
    QCOMPARE(out, expected);
    // With a null buffer and size 0, the call serves only as a size query and gives the same
    // count.
    QCOMPARE(expandEnvironmentStrings(source, nullptr, 0), needed);
}

// Creates a QCoreApplication without a GUI, which applicationDirPath in the directory tests needs.
QTEST_GUILESS_MAIN(tst_LinuxPlatform)
#include "tst_linuxplatform.moc"
