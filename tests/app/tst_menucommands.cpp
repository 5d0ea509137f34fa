// The commands of the tray menu, Restore above all.
#include "Fakes.h"
#include "app/MenuCommands.h"
#include "core/AppState.h"
#include "core/Hooks.h"
#include "core/frmMain.h"
#include "hosts/HostsFile.h"
#include "tray/frmMenu.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mlw;

namespace
{

const QByteArray SettingsKey = "Software\\Marlowen";
const QByteArray RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A program directory with its data files, stored settings and a Run entry.
struct RestoreFixture {
    test::TestEnvironment env;
    QList<short> shutDowns;
    // What was true when the message was shown.
    bool keyGoneAtMessage = false;
    bool blockListGoneAtMessage = false;
    int shutDownsAtMessage = -1;

    RestoreFixture()
    {
        AppState& s = appState();
        s.BlockListPath = env.path("mlw_hosts.dat");
        s.BackupPath = env.path("mlw_backup.dat");
        s.ImagePath = env.path("mlw_img.dat");
        s.HtmlPath = env.path("mlw_html.dat");
        s.HostsPath = env.path("hosts");
        env.writeFile("mlw_hosts.dat", "127.0.0.1 ads.example\r\n");
        env.writeFile("mlw_img.dat", "GIF89a");
        env.writeFile("mlw_html.dat", "<p>x</p>");
        env.writeFile("hosts", "# protected\r\n127.0.0.1 ads.example\r\n");
        env.registry.putString(SettingsKey, "Enabled", "True");
        env.registry.putString(SettingsKey, "Ad_Count", "5");
        env.registry.putString(RunKey, "Marlowen", "/opt/marlowen/marlowen");
        env.registry.putString(RunKey, "Other", "/usr/bin/other");
        hooks().shutDown = [this](short mode) { shutDowns.append(mode); };
        env.dialogs.onMessage = [this](const test::ScriptedDialogs::Message&) {
            keyGoneAtMessage = !env.registry.hasValue(SettingsKey, "Enabled");
            blockListGoneAtMessage = !QFile::exists(appState().BlockListPath);
            shutDownsAtMessage = int(shutDowns.size());
        };
    }
    ~RestoreFixture() { unloadMenuWindow(); }
};

} // namespace

class tst_MenuCommands : public QObject
{
    Q_OBJECT
private slots:
    void restore_data();
    void restore();
    void restoreWithUndeletableBackup();
    void commands_data();
    void commands();
};

void tst_MenuCommands::restore_data()
{
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<bool>("hostsWritable");
    QTest::addColumn<bool>("restored");
    QTest::newRow("with backup") << QByteArray("127.0.0.1 localhost\r\n# mine\r\n") << true << true;
    QTest::newRow("no backup") << QByteArray() << true << true;
    // The backup exists but cannot be copied back: the user must hear it.
    QTest::newRow("hosts cannot be written") << QByteArray("# mine\r\n") << false << false;
}

void tst_MenuCommands::restore()
{
    QFETCH(QByteArray, backup);
    QFETCH(bool, hostsWritable);
    QFETCH(bool, restored);
    RestoreFixture f;
    const QByteArray hostsBefore = f.env.readFile("hosts");
    if (!backup.isEmpty()) {
        f.env.writeFile("mlw_backup.dat", backup);
        QVERIFY(BackupExists());
    }
    if (!hostsWritable) {
        // A directory in the hosts file's place cannot be opened for writing.
        appState().HostsPath = f.env.path("hostsdir");
        QVERIFY(QDir().mkpath(appState().HostsPath));
    }

    menuRestore_Click();

    // The settings key and the program's Run entry are gone, other entries stay.
    QVERIFY(!f.env.registry.hasValue(SettingsKey, "Enabled"));
    QVERIFY(!f.env.registry.hasValue(SettingsKey, "Ad_Count"));
    QVERIFY(!f.env.registry.hasValue(RunKey, "Marlowen"));
    QVERIFY(f.env.registry.hasValue(RunKey, "Other"));
    // The block list and the HTML go, the picture stays.
    QVERIFY(!QFile::exists(f.env.path("mlw_hosts.dat")));
    QVERIFY(!QFile::exists(f.env.path("mlw_html.dat")));
    QVERIFY(QFile::exists(f.env.path("mlw_img.dat")));

    if (backup.isEmpty())
        QCOMPARE(f.env.readFile("hosts"), hostsBefore);
    else if (restored)
        QCOMPARE(f.env.readFile("hosts"), backup);
    QCOMPARE(QFile::exists(f.env.path("mlw_backup.dat")), !restored);

    QCOMPARE(f.env.dialogs.messages.size(), 1);
    const auto& m = f.env.dialogs.messages[0];
    QCOMPARE(m.title, QStringLiteral("Marlowen"));
    if (restored) {
        QCOMPARE(m.text, QStringLiteral("Settings restored, Marlowen will now exit."));
        QCOMPARE(m.icon, MsgIcon::Information);
    } else {
        QVERIFY2(m.text.contains(QDir::toNativeSeparators(appState().BackupPath)),
                 qPrintable(m.text));
        QVERIFY(!m.text.startsWith(QStringLiteral("Settings restored, Marlowen")));
        QCOMPARE(m.icon, MsgIcon::Error);
    }
    // In order: everything is done when the message shows, the end comes after it,
    // leaving the hosts file as the restore made it.
    QVERIFY(f.keyGoneAtMessage);
    QVERIFY(f.blockListGoneAtMessage);
    QCOMPARE(f.shutDownsAtMessage, 0);
    QCOMPARE(f.shutDowns, QList<short>{1});
}

// The hosts file was put back but the backup could not be deleted (here: a file
// mounted over it): the message must not say the hosts file was not put back.
void tst_MenuCommands::restoreWithUndeletableBackup()
{
    RestoreFixture f;
    const QByteArray backup = "127.0.0.1 localhost\r\n# mine\r\n";
    f.env.writeFile("mlw_backup.dat", backup);
    f.env.writeFile("backup-copy", backup);
    const QByteArray target = QFile::encodeName(appState().BackupPath);
    const QByteArray source = QFile::encodeName(f.env.path("backup-copy"));
    const pid_t pid = ::fork();
    if (pid == 0) {
        if ((::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        menuRestore_Click();
        const auto& m = f.env.dialogs.messages;
        if (m.size() != 1)
            ::_exit(1);
        if (m[0].text != QStringLiteral("Settings restored, Marlowen will now exit.") ||
            m[0].icon != MsgIcon::Information)
            ::_exit(2);
        if (f.env.readFile("hosts") != backup || f.shutDowns != QList<short>{1})
            ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    if (result == 77)
        QSKIP("no mount namespace here");
    QCOMPARE(result, 0);
}

void tst_MenuCommands::commands_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<short>>("shutDowns");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("about");
    QTest::newRow("exit") << "Exit" << QList<short>{0} << QString() << false;
    QTest::newRow("about") << "About..." << QList<short>{} << QString() << true;
    QTest::newRow("edit without block list")
        << "Edit hosts..." << QList<short>{} << "You need to update your hosts file first."
        << false;
    QTest::newRow("restore") << "Restore" << QList<short>{1}
                             << "Settings restored, Marlowen will now exit." << false;
}

void tst_MenuCommands::commands()
{
    QFETCH(QString, item);
    QFETCH(QList<short>, shutDowns);
    QFETCH(QString, message);
    QFETCH(bool, about);
    RestoreFixture f;
    QFile::remove(appState().BlockListPath);
    frmMenu& w = menuWindow();
    connectMenuCommands(w);
    // Chosen from the real menu, as the user does.
    f.env.dialogs.menuAnswers << item;
    QVERIFY(f.env.dialogs.popupMenu(w.menuMain, QPoint()));
    QCOMPARE(f.shutDowns, shutDowns);
    QCOMPARE(f.env.dialogs.messages.isEmpty(), message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(f.env.dialogs.messages[0].text, message);
    QCOMPARE(aboutWindowLoaded() && aboutWindow().isVisible(), about);
    unloadAboutWindow();
}

QTEST_MAIN(tst_MenuCommands)
#include "tst_menucommands.moc"
