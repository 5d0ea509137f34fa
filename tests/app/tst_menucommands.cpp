// The commands of the tray menu, Restore above all.
#include "Fakes.h"
#include "app/MenuCommands.h"
#include "app/StartUp.h"
#include "core/AppState.h"
#include "core/frmMain.h"
#include "hosts/HostsFile.h"
#include "server/AdServer.h"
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

// Thrown by the test's process exit: the program's end is watched, not carried out.
struct Ended {
};

// A program directory with its data files, stored settings and a Run entry.
struct RestoreFixture {
    test::TestEnvironment env;
    int ends = 0;
    // What was true when the message was shown.
    bool keyGoneAtMessage = false;
    bool blockListGoneAtMessage = false;
    int endsAtMessage = -1;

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
        setProcessExit([this](int) {
            ++ends;
            throw Ended{};
        });
        env.dialogs.onMessage = [this](const test::ScriptedDialogs::Message&) {
            keyGoneAtMessage = !env.registry.hasValue(SettingsKey, "Enabled");
            blockListGoneAtMessage = !QFile::exists(appState().BlockListPath);
            endsAtMessage = ends;
        };
    }
    ~RestoreFixture()
    {
        setProcessExit(nullptr);
        unloadMenuWindow();
    }
    // Runs a command that ends the program; true when it ended.
    template <class Command> bool endsIn(Command command)
    {
        try {
            command();
        } catch (const Ended&) {
            return true;
        }
        return false;
    }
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
    void updateDecidesWhatFollows_data();
    void updateDecidesWhatFollows();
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

    QVERIFY(f.endsIn(menuRestore_Click));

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
    // leaving the hosts file as the restore made it (checked above).
    QVERIFY(f.keyGoneAtMessage);
    QVERIFY(f.blockListGoneAtMessage);
    QCOMPARE(f.endsAtMessage, 0);
    QCOMPARE(f.ends, 1);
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
        if (!f.endsIn(menuRestore_Click))
            ::_exit(4);
        const auto& m = f.env.dialogs.messages;
        if (m.size() != 1)
            ::_exit(1);
        if (m[0].text != QStringLiteral("Settings restored, Marlowen will now exit.") ||
            m[0].icon != MsgIcon::Information)
            ::_exit(2);
        if (f.env.readFile("hosts") != backup)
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
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QByteArray>("hostsAtEnd"); // empty: as it was
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("about");
    QTest::newRow("exit") << "Exit" << true << QByteArray("# Marlowen\r\n127.0.0.1 localhost\r\n")
                          << QString() << false;
    QTest::newRow("about") << "About..." << false << QByteArray() << QString() << true;
    QTest::newRow("edit without block list")
        << "Edit hosts..." << false << QByteArray() << "You need to update your hosts file first."
        << false;
    QTest::newRow("restore") << "Restore" << true << QByteArray()
                             << "Settings restored, Marlowen will now exit." << false;
}

void tst_MenuCommands::commands()
{
    QFETCH(QString, item);
    QFETCH(bool, ends);
    QFETCH(QByteArray, hostsAtEnd);
    QFETCH(QString, message);
    QFETCH(bool, about);
    RestoreFixture f;
    QFile::remove(appState().BlockListPath);
    const QByteArray expectedHosts = hostsAtEnd.isEmpty() ? f.env.readFile("hosts") : hostsAtEnd;
    frmMenu& w = menuWindow();
    connectMenuCommands(w);
    const auto messageShown = [&] {
        const auto& m = f.env.dialogs.messages;
        return message.isEmpty() ? m.isEmpty() : m.size() == 1 && m[0].text == message;
    };
    // Chosen from the real menu, as the user does.
    f.env.dialogs.menuAnswers << item;
    if (ends) {
        // The end unloads the menu whose item is being chosen: it runs in a child, which
        // ends in the process exit.
        const pid_t pid = ::fork();
        if (pid == 0) {
            setProcessExit([&](int code) {
                ::_exit(code == 0 && messageShown() && f.env.readFile("hosts") == expectedHosts
                            ? 0
                            : 1);
            });
            f.env.dialogs.popupMenu(w.menuMain, QPoint());
            ::_exit(2); // it did not end
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        QCOMPARE(WIFEXITED(status) ? WEXITSTATUS(status) : 99, 0);
        return;
    }
    QVERIFY(f.env.dialogs.popupMenu(w.menuMain, QPoint()));
    QVERIFY(messageShown());
    QCOMPARE(f.env.readFile("hosts"), expectedHosts);
    QCOMPARE(aboutWindowLoaded() && aboutWindow().isVisible(), about);
    unloadAboutWindow();
}

void tst_MenuCommands::updateDecidesWhatFollows_data()
{
    QTest::addColumn<bool>("downloads");
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<bool>("protectionOn");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("updated, protection on") << true << false << true << false << true;
    QTest::newRow("updated, protection off") << true << false << false << false << false;
    QTest::newRow("failed, protection on") << false << false << true << false << false;
    // The program asks for a restart and ends, leaving the neutral hosts file.
    QTest::newRow("first run") << true << true << true << true << false;
}

void tst_MenuCommands::updateDecidesWhatFollows()
{
    QFETCH(bool, downloads);
    QFETCH(bool, firstRun);
    QFETCH(bool, protectionOn);
    QFETCH(bool, ends);
    QFETCH(bool, rebuilt);
    setAdServerPort(0);
    setAdServerTlsPort(0);
    RestoreFixture f;
    AppState& s = appState();
    s.FirstRun = firstRun;
    s.ProtectionOn = protectionOn;
    const QByteArray hostsBefore = f.env.readFile("hosts");
    f.env.download.handler = [&](const QByteArray&, const QString& file) -> long {
        if (!downloads)
            return 1;
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write("127.0.0.1 new.example\r\n") > 0 ? 0 : 1;
    };
    QCOMPARE(f.endsIn(menuUpdate_Click), ends);
    const QByteArray hosts = f.env.readFile("hosts");
    if (ends) {
        QVERIFY(hosts.startsWith("# Marlowen\r\n"));
        return;
    }
    QCOMPARE(hosts.startsWith("127.0.0.1 new.example\r\n"), rebuilt);
    if (!rebuilt)
        QCOMPARE(hosts, hostsBefore);
    StopAdServer();
}

QTEST_MAIN(tst_MenuCommands)
#include "tst_menucommands.moc"
