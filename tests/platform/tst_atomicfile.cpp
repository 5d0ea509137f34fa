/*
 * Tests writeFileAtomically and removeTemporariesOf in the two modes the program uses.
 * KeepExisting writes through a link to its target and keeps an existing file's mode and owner.
 * OwnFile replaces the path itself and uses the given mode. Each test gets a fresh temporary
 * folder. The mount tests run in a forked child with its own mount namespace, where a bind mount
 * blocks renaming over the file and a small tmpfs fills up; the child's exit code names the step
 * that failed, and 77 means the setup was impossible, so the test is skipped.
 */
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mlw::platform::posix;

namespace
{

// The two ways the program writes files: a hosts file it must not take over from the
// system, and a file of its own.
const AtomicWrite KeepExisting{.mode = 0644, .tempInfix = ".mlw-", .keepExisting = true};
// In the tests, this mode replaces the path itself with the given 0600 mode, even where the path
// is a link.
const AtomicWrite OwnFile{.mode = 0600};

AtomicWrite how(bool keep)
{
    return keep ? KeepExisting : OwnFile;
}

QByteArray name(const QString& path)
{
    return QFile::encodeName(path);
}

// Runs `body` in a child with a mount namespace of its own; its exit code is the result.
int inMountNamespace(const std::function<int()>& body)
{
    // A fork, so the unshare and the mounts change only the child and never the test process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A plain mount namespace needs privilege, so the second try adds a user namespace for
        // unprivileged runs. If both fail the child exits 77, which callers turn into a skip.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        // Makes every mount private to the child, so the test's bind and tmpfs mounts do not
        // propagate out of the namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 99 when the child did not exit normally, for example when a signal killed it; this fails the
    // comparison against 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace

class tst_AtomicFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void throughLink_data();
    void throughLink();
    void keepsModeAndOwner();
    void newFile_data();
    void newFile();
    void mountPointAndFullDisk_data();
    void mountPointAndFullDisk();
    void inPlaceNeverCutsShort();
    void staleTemporaries_data();
    void staleTemporaries();

private:
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

    // Replaced in init, so each test starts in an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_AtomicFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_AtomicFile::write(const QString& relative, const QByteArray& bytes) const
{
    QFile f(path(relative));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray tst_AtomicFile::read(const QString& relative) const
{
    QFile f(path(relative));
    // Returns a marker instead of empty bytes, so an unreadable file cannot pass as empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
}

void tst_AtomicFile::throughLink_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept: the file the link points to") << true;
    QTest::newRow("own file: the link itself") << false;
}

void tst_AtomicFile::throughLink()
{
    // The program reaches the hosts file through a link in its windows folder.
    QFETCH(bool, keep);
    QVERIFY(QDir(m_dir->path()).mkpath("etc"));
    QVERIFY(QDir(m_dir->path()).mkpath("windows"));
    write("etc/hosts", "old\r\n");
    const QString link = path("windows/hosts");
    // A relative link, resolved from windows/ to etc/hosts.
    QVERIFY(QFile::link("../etc/hosts", link));
    QVERIFY(writeFileAtomically(name(link), "new\r\n", how(keep)));
    // In kept mode the link survives and its target gets the new bytes. In own-file mode the link
    // is replaced by a regular file and etc/hosts keeps its old bytes.
    QCOMPARE(QFileInfo(link).isSymLink(), keep);
    QCOMPARE(read("etc/hosts"), QByteArray(keep ? "new\r\n" : "old\r\n"));
    QCOMPARE(read("windows/hosts"), QByteArray("new\r\n"));
    // Nothing is left behind in either folder.
    QCOMPARE(QDir(path("etc")).entryList(QDir::Files | QDir::Hidden), QStringList{"hosts"});
    QCOMPARE(QDir(path("windows")).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"hosts"});
}

void tst_AtomicFile::keepsModeAndOwner()
{
    const QByteArray file = name(path("hosts"));
    write("hosts", "old\r\n");
    QCOMPARE(::chmod(file.constData(), 0640), 0);
    // Changing the owner needs root; otherwise only the mode is changed, and uid and gid stay the
    // caller's.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(file.constData(), 65534, 65534), 0);
    struct stat before;
    QCOMPARE(::stat(file.constData(), &before), 0);
    QVERIFY(writeFileAtomically(file, "new\r\n", KeepExisting));
    struct stat after;
    QCOMPARE(::stat(file.constData(), &after), 0);
    // 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file type.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(read("hosts"), QByteArray("new\r\n"));
}

void tst_AtomicFile::newFile_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("existed"); // with mode 0664
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("expected");
    QTest::newRow("kept, new: the given mode") << true << false << 0644u << 0644u;
    // Replacing a kept file keeps its 0664, whatever mode is asked for.
    QTest::newRow("kept, replaced: the old mode") << true << true << 0644u << 0664u;
    QTest::newRow("own file, new") << false << false << 0644u << 0644u;
    // An own file gets the given mode, even over an old 0664 file.
    QTest::newRow("own file, replaced: the given mode") << false << true << 0600u << 0600u;
}

void tst_AtomicFile::newFile()
{
    QFETCH(bool, keep);
    QFETCH(bool, existed);
    QFETCH(uint, mode);
    QFETCH(uint, expected);
    const QByteArray file = name(path("file"));
    if (existed) {
        write("file", "old");
        QCOMPARE(::chmod(file.constData(), 0664), 0);
    }
    AtomicWrite given = how(keep);
    given.mode = mode_t(mode);
    QVERIFY(writeFileAtomically(file, "x", given));
    QCOMPARE(read("file"), QByteArray("x"));
    struct stat st;
    QCOMPARE(::stat(file.constData(), &st), 0);
    QCOMPARE(uint(st.st_mode & 07777), expected);
    // Writing into a missing folder must fail, in either mode.
    QVERIFY(!writeFileAtomically(name(path("no such folder/file")), "x", given));
}

void tst_AtomicFile::mountPointAndFullDisk_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept: written in place") << true;
    QTest::newRow("own file: not written") << false;
}

void tst_AtomicFile::mountPointAndFullDisk()
{
    QFETCH(bool, keep);
    write("hosts", "old\r\n");
    write("private", "old\r\n");
    QVERIFY(QDir(m_dir->path()).mkpath("small"));
    const QByteArray hosts = name(path("hosts"));
    const QByteArray priv = name(path("private"));
    const QByteArray small = name(path("small"));
    const int result = inMountNamespace([&] {
        // A file bind-mounted over another cannot be renamed over: written in place, when
        // the old file is kept.
        if (::mount(priv.constData(), hosts.constData(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        // Succeeds only in kept mode, which falls back to writing in place; in own-file mode the
        // write must fail.
        if (writeFileAtomically(hosts, "new\r\n", how(keep)) != keep)
            return 1;
        QFile p(QString::fromLocal8Bit(priv));
        // The bind source shows whether the write went through: new bytes in kept mode, old ones
        // otherwise.
        if (!p.open(QIODevice::ReadOnly) || p.readAll() != (keep ? "new\r\n" : "old\r\n"))
            return 2;
        // A full disk: the old content stays whole.
        if (::mount("tmpfs", small.constData(), "tmpfs", 0, "size=64k") != 0)
            return 77;
        const QByteArray full = small + "/hosts";
        // Seeds the small disk first, so there is an old file to protect.
        if (!writeFileAtomically(full, "old\r\n", how(keep)))
            return 3;
        // 1 MiB cannot fit in 64k, so this write must fail.
        if (writeFileAtomically(full, QByteArray(1 << 20, 'x'), how(keep)))
            return 4;
        QFile f(QString::fromLocal8Bit(full));
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != "old\r\n")
            return 5;
        // Exactly one entry means the failed write left no temporary file behind.
        if (QDir(QString::fromLocal8Bit(small)).entryList(QDir::Files | QDir::Hidden).size() != 1)
            return 6;
        return 0;
    });
    if (result == 77)
        QSKIP("no mount namespace here");
    QCOMPARE(result, 0);
}

void tst_AtomicFile::inPlaceNeverCutsShort()
{
    // A bind-mounted hosts file is rewritten in place. Its content lies on a small disk
    // that fills up while a long list is written: the old file stays as it was, its
    // localhost line included. Before, it was emptied first and left cut short.
    write("hosts", "");
    QVERIFY(QDir(m_dir->path()).mkpath("small"));
    const QByteArray hosts = name(path("hosts"));
    const QByteArray small = name(path("small"));
    const QByteArray neutral = "# Marlowen\r\n127.0.0.1 localhost\r\n";
    QByteArray list;
    while (list.size() < (1 << 20))
        list += "127.0.0.1 ad" + QByteArray::number(list.size()) + ".example\r\n";
    // The list plus a localhost line. At over 1 MiB it cannot fit on the 256k tmpfs.
    const QByteArray protectedForm = list + "\r\n127.0.0.1 localhost\r\n";
    const int result = inMountNamespace([&] {
        if (::mount("tmpfs", small.constData(), "tmpfs", 0, "size=256k") != 0)
            return 77;
        const QString inner = QString::fromLocal8Bit(small) + "/hosts";
        QFile seed(inner);
        if (!seed.open(QIODevice::WriteOnly) || seed.write(neutral) != neutral.size())
            return 1;
        seed.close();
        // Bind-mounts the file on the small disk over hosts, so the write has to go in place into
        // a file with limited space.
        if (::mount(name(inner).constData(), hosts.constData(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        const auto content = [&] {
            QFile f(inner);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        };
        if (writeFileAtomically(hosts, protectedForm, KeepExisting))
            return 2; // the disk is too small for it
        // The failed write must leave the seed byte for byte, its localhost line included.
        if (content() != neutral)
            return 3;
        // Longer, shorter and equal: each leaves exactly the new content.
        const QByteArray longer = list.left(100000) + "\r\n127.0.0.1 localhost\r\n";
        if (!writeFileAtomically(hosts, longer, KeepExisting) || content() != longer)
            return 4;
        // Back to the short seed: the file must shrink to it, with no tail of the longer content
        // left.
        if (!writeFileAtomically(hosts, neutral, KeepExisting) || content() != neutral)
            return 5;
        // The same bytes and length as neutral, which covers the equal-size case.
        const QByteArray same = "# Marlowen\r\n127.0.0.1 localhost\r\n";
        if (!writeFileAtomically(hosts, same, KeepExisting) || content() != same)
            return 6;
        return 0;
    });
    if (result == 77)
        QSKIP("no mount namespace here");
    QCOMPARE(result, 0);
}

void tst_AtomicFile::staleTemporaries_data()
{
    QTest::addColumn<QByteArray>("infix");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<char>("kind"); // f: file, d: folder, l: link to a file
    QTest::addColumn<bool>("removed");
    // Each row gives the infix, the entry made beside hosts, its kind, and whether
    // removeTemporariesOf must delete it.
    const auto row = [](const char* infix, const char* entry, char kind, bool removed) {
        QTest::addRow("%s %s %c", infix, entry, kind)
            << QByteArray(infix) << QString::fromLatin1(entry) << kind << removed;
    };
    // With the .mlw- infix, the rows expect removal only of a regular file named hosts.mlw- plus
    // six characters. A seventh character, another base name, a folder, a link or a missing infix
    // keeps the entry.
    row(".mlw-", "hosts.mlw-Ab3xYz", 'f', true);
    row(".mlw-", "hosts.mlw-toolong", 'f', false);
    row(".mlw-", "other.mlw-Ab3xYz", 'f', false);
    row(".mlw-", "hosts.mlw-dir123", 'd', false);
    row(".mlw-", "hosts.mlw-Lnk123", 'l', false);
    row(".mlw-", "hosts.Ab3xYz", 'f', false);
    // With a plain dot, only hosts. plus exactly six letters or digits is removed. Three or seven
    // characters, a hyphen or underscore, or a folder keep the entry.
    row(".", "hosts.Ab3xYz", 'f', true);
    row(".", "hosts.000000", 'f', true);
    row(".", "hosts.corrupt-20260101-000000", 'f', false);
    row(".", "hosts.toolong1", 'f', false);
    row(".", "hosts.abc", 'f', false);
    row(".", "hosts.a-b_cd", 'f', false);
    row(".", "other.Ab3xYz", 'f', false);
    row(".", "hosts.Folder", 'd', false);
}

void tst_AtomicFile::staleTemporaries()
{
    // A run killed while writing left its temporary file beside the file.
    QFETCH(QByteArray, infix);
    QFETCH(QString, entry);
    QFETCH(char, kind);
    QFETCH(bool, removed);
    write("hosts", "old\r\n");
    // A file outside the pattern, and also the link's target; it must survive untouched.
    write("elsewhere", "x");
    if (kind == 'f')
        write(entry, "127.0.0.1 a\r\n127.0.0.1 b");
    else if (kind == 'd')
        QVERIFY(QDir(m_dir->path()).mkpath(entry));
    else
        QVERIFY(QFile::link(path("elsewhere"), path(entry)));
    removeTemporariesOf(name(path("hosts")), infix.constData());
    // QFileInfo::exists follows links, so isSymLink also checks for the link entry itself.
    QCOMPARE(QFileInfo::exists(path(entry)) || QFileInfo(path(entry)).isSymLink(), !removed);
    // The real file is never touched.
    QCOMPARE(read("hosts"), QByteArray("old\r\n"));
    QCOMPARE(read("elsewhere"), QByteArray("x"));
}

QTEST_MAIN(tst_AtomicFile)
#include "tst_atomicfile.moc"
