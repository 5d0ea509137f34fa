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

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    void replaceThroughLink();
    void keepsModeAndOwner();
    void newFile();
    void mountPointAndFullDisk();
    void inPlaceNeverCutsShort();
    void staleTemporaries();

private:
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
    same("host name first", "bank.example 10.0.0.1");
    same("empty", "");
    same("blanks only", " \t ");
    same("not an address", "10.0.0.300 bank.example");
    same("octal loopback", "0177.0.0.1 ads.example");
    QTest::newRow("foreign v4") << QByteArray("10.0.0.1 bank.example")
                                << QByteArray("127.0.0.1 bank.example");
    QTest::newRow("leading blanks kept") << QByteArray(" \t192.168.1.1\tbank.example # x")
                                         << QByteArray(" \t127.0.0.1\tbank.example # x");
    QTest::newRow("address alone") << QByteArray("8.8.8.8") << QByteArray("127.0.0.1");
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
    QTest::newRow("form feed is a blank")
        << QByteArray("\f10.0.0.1\fbank.example") << QByteArray("\f127.0.0.1\fbank.example");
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
    QTest::newRow("empty list") << QByteArray() << QByteArray("\r\n127.0.0.1 localhost\r\n");
    QTest::newRow("cr alone, no final end")
        << QByteArray("127.0.0.1 a\r127.0.0.1 b")
        << QByteArray("127.0.0.1 a\r\n127.0.0.1 b\r\n\r\n127.0.0.1 localhost\r\n");
    QTest::newRow("foreign address redirected")
        << QByteArray("# list\r\n10.9.8.7 bank.example\r\n127.0.0.1 ads.example\r\n")
        << QByteArray("# list\r\n127.0.0.1 bank.example\r\n127.0.0.1 ads.example\r\n\r\n"
                      "127.0.0.1 localhost\r\n");
    QTest::newRow("lf list is one line, each piece checked")
        << QByteArray("127.0.0.1 a\n10.0.0.1 bank\n")
        << QByteArray("127.0.0.1 a\n127.0.0.1 bank\n\r\n\r\n127.0.0.1 localhost\r\n");
}

void tst_HostsWriter::protectedBytes()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, hosts);
    m_env->writeFile("mlw_hosts.dat", list);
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
    QVERIFY(!WriteProtectedHosts());
    appState().HostsPath = m_env->path("no such folder/hosts");
    QVERIFY(!WriteProtectedHosts());
    // A missing block list ends the copy at once; the rest is still written.
    appState().HostsPath = m_env->path("hosts");
    appState().BlockListPath = m_env->path("missing.dat");
    QVERIFY(WriteProtectedHosts());
    QCOMPARE(m_env->readFile("hosts"), QByteArray("\r\n127.0.0.1 localhost\r\n"));
}

void tst_HostsWriter::eventsDuringCopy()
{
    QByteArray list;
    for (int i = 0; i < 20000; ++i)
        list += "127.0.0.1 host" + QByteArray::number(i) + ".example\r\n";
    m_env->writeFile("mlw_hosts.dat", list);
    m_env->writeFile("hosts", "old\r\n");
    // Events run while the list is copied, and meanwhile the hosts file is still whole.
    int handled = 0;
    QByteArray seen;
    QTimer::singleShot(0, [&] {
        ++handled;
        seen = m_env->readFile("hosts");
    });
    QVERIFY(WriteProtectedHosts());
    QCOMPARE(handled, 1);
    QCOMPARE(seen, QByteArray("old\r\n"));
    QCOMPARE(m_env->readFile("hosts").size(), list.size() + 23);
}

void tst_HostsWriter::neutralBytes()
{
    m_env->writeFile("hosts", "a much longer earlier content of the hosts file\r\n");
    QVERIFY(WriteNeutralHosts());
    QCOMPARE(m_env->readFile("hosts"), QByteArray("# Marlowen\r\n127.0.0.1 localhost\r\n"));
    appState().HostsPath.clear();
    QVERIFY(!WriteNeutralHosts());
}

void tst_HostsWriter::replaceThroughLink()
{
    // The program reaches the hosts file through a link in its windows folder.
    QDir(m_env->programDir()).mkpath("etc");
    QDir(m_env->programDir()).mkpath("windows");
    m_env->writeFile("etc/hosts", "old\r\n");
    const QString link = m_env->path("windows/hosts");
    QVERIFY(QFile::link("../etc/hosts", link));
    QVERIFY(replaceFileContent(link, "new\r\n"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(m_env->readFile("etc/hosts"), QByteArray("new\r\n"));
    // Nothing is left behind in either folder.
    QCOMPARE(QDir(m_env->path("etc")).entryList(QDir::Files | QDir::Hidden), QStringList{"hosts"});
    QCOMPARE(QDir(m_env->path("windows")).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{"hosts"});
}

void tst_HostsWriter::keepsModeAndOwner()
{
    const QString path = m_env->path("hosts");
    m_env->writeFile("hosts", "old\r\n");
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::chmod(name.constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    struct stat before;
    QCOMPARE(::stat(name.constData(), &before), 0);
    QVERIFY(replaceFileContent(path, "new\r\n"));
    struct stat after;
    QCOMPARE(::stat(name.constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(m_env->readFile("hosts"), QByteArray("new\r\n"));
}

void tst_HostsWriter::newFile()
{
    const QString path = m_env->path("hosts");
    QVERIFY(replaceFileContent(path, "x"));
    QCOMPARE(m_env->readFile("hosts"), QByteArray("x"));
    QCOMPARE(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    QVERIFY(!replaceFileContent(m_env->path("no such folder/hosts"), "x"));
    QVERIFY(!replaceFileContent(QString(), "x"));
}

namespace
{

// Runs `body` in a child with a mount namespace of its own; its exit code is the result.
int inMountNamespace(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace

void tst_HostsWriter::mountPointAndFullDisk()
{
    const QString dir = m_env->programDir();
    m_env->writeFile("hosts", "old\r\n");
    m_env->writeFile("private", "old\r\n");
    QDir(dir).mkpath("small");
    const QByteArray hosts = QFile::encodeName(m_env->path("hosts"));
    const QByteArray priv = QFile::encodeName(m_env->path("private"));
    const QByteArray small = QFile::encodeName(m_env->path("small"));
    const int result = inMountNamespace([&] {
        // A file bind-mounted over the hosts file cannot be renamed over: written in place.
        if (::mount(priv.constData(), hosts.constData(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        if (!replaceFileContent(QString::fromLocal8Bit(hosts), "new\r\n"))
            return 1;
        QFile p(QString::fromLocal8Bit(priv));
        if (!p.open(QIODevice::ReadOnly) || p.readAll() != "new\r\n")
            return 2;
        // A full disk: the old content stays whole.
        if (::mount("tmpfs", small.constData(), "tmpfs", 0, "size=64k") != 0)
            return 77;
        const QString full = QString::fromLocal8Bit(small) + "/hosts";
        if (!replaceFileContent(full, "old\r\n"))
            return 3;
        if (replaceFileContent(full, QByteArray(1 << 20, 'x')))
            return 4;
        QFile f(full);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != "old\r\n")
            return 5;
        if (QDir(QString::fromLocal8Bit(small)).entryList(QDir::Files | QDir::Hidden).size() != 1)
            return 6;
        return 0;
    });
    if (result == 77)
        QSKIP("no mount namespace here");
    QCOMPARE(result, 0);
}

void tst_HostsWriter::inPlaceNeverCutsShort()
{
    // A bind-mounted hosts file is rewritten in place. Its content lies on a small disk
    // that fills up while a long list is written: the old file stays as it was, its
    // localhost line included. Before, it was emptied first and left cut short.
    const QString dir = m_env->programDir();
    m_env->writeFile("hosts", "");
    QDir(dir).mkpath("small");
    const QByteArray hosts = QFile::encodeName(m_env->path("hosts"));
    const QByteArray small = QFile::encodeName(m_env->path("small"));
    const QByteArray neutral = "# Marlowen\r\n127.0.0.1 localhost\r\n";
    QByteArray list;
    while (list.size() < (1 << 20))
        list += "127.0.0.1 ad" + QByteArray::number(list.size()) + ".example\r\n";
    const QByteArray protectedForm = list + "\r\n127.0.0.1 localhost\r\n";
    const int result = inMountNamespace([&] {
        if (::mount("tmpfs", small.constData(), "tmpfs", 0, "size=256k") != 0)
            return 77;
        const QString inner = QString::fromLocal8Bit(small) + "/hosts";
        QFile seed(inner);
        if (!seed.open(QIODevice::WriteOnly) || seed.write(neutral) != neutral.size())
            return 1;
        seed.close();
        if (::mount(QFile::encodeName(inner).constData(), hosts.constData(), nullptr, MS_BIND,
                    nullptr) != 0)
            return 77;
        const QString path = QString::fromLocal8Bit(hosts);
        const auto content = [&] {
            QFile f(inner);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        };
        if (replaceFileContent(path, protectedForm))
            return 2; // the disk is too small for it
        if (content() != neutral)
            return 3;
        // Longer, shorter and equal: each leaves exactly the new content.
        const QByteArray longer = list.left(100000) + "\r\n127.0.0.1 localhost\r\n";
        if (!replaceFileContent(path, longer) || content() != longer)
            return 4;
        if (!replaceFileContent(path, neutral) || content() != neutral)
            return 5;
        const QByteArray same = "# Marlowen\r\n127.0.0.1 localhost\r\n";
        if (!replaceFileContent(path, same) || content() != same)
            return 6;
        return 0;
    });
    if (result == 77)
        QSKIP("no mount namespace here");
    QCOMPARE(result, 0);
}

void tst_HostsWriter::staleTemporaries()
{
    // A run killed while writing left its temporary file beside the hosts file.
    QDir(m_env->programDir()).mkpath("etc");
    m_env->writeFile("etc/hosts", "old\r\n");
    const QString link = m_env->path("hosts-link");
    QVERIFY(QFile::link(m_env->path("etc/hosts"), link));
    m_env->writeFile("etc/hosts.mlw-Ab3xYz", "127.0.0.1 a\r\n127.0.0.1 b");
    m_env->writeFile("etc/hosts.mlw-toolong", "x");
    m_env->writeFile("etc/other.mlw-Ab3xYz", "x");
    QDir(m_env->path("etc")).mkpath("hosts.mlw-dir123");
    removeStaleTemporaries(link);
    QDir etc(m_env->path("etc"));
    QCOMPARE(etc.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             (QStringList{"hosts", "hosts.mlw-dir123", "hosts.mlw-toolong", "other.mlw-Ab3xYz"}));
    removeStaleTemporaries(QString()); // no hosts file known: nothing happens
}

QTEST_MAIN(tst_HostsWriter)
#include "tst_hostswriter.moc"
