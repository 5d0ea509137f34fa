/*
 * Drives EnableProtection, DisableProtection and the tray menu's on and off items against a fresh
 * test environment for each test, with a fake notification area that records the tray tips. init
 * points the block list and hosts paths into the environment, marks protection off, writes a
 * user's hosts file and creates the settings key. cleanup stops the ad server and waits until its
 * connections are gone before removing the tray icon. Each test then reads back the hosts file,
 * the recorded tips, the menu marks, the stored Enabled value, the status window, Busy, the server
 * port and the messages shown.
 */
#include "FakeNotifyArea.h"
#include "Fakes.h"
#include "app/MenuCommands.h"
#include "app/Protection.h"
#include "browser/IEEvents.h"
#include "core/AppState.h"
#include "core/frmStatus.h"
#include "server/AdServer.h"
#include "tray/Tray.h"
#include "tray/frmMenu.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

using namespace mlw;

namespace
{
const QByteArray Key = "Software\\Marlowen";
// What the hosts file holds once protection is off: the program's marker line and the localhost
// line only.
const QByteArray Neutral = "# Marlowen\r\n127.0.0.1 localhost\r\n";
} // namespace

class tst_Protection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void enable();
    void enableWithoutPopups();
    void enableWithoutBlockList();
    void enableUnwritableHosts();
    void disable();
    void disableUnwritableHosts();
    void menuCommands();
    void menuWithoutBlockList();
    void switchesDoNotNest_data();
    void switchesDoNotNest();
    void hostsErrorNamesLinkTarget();

private:
    // Protection's state is read from the two check marks; the tests check both, since they must
    // stay opposite.
    bool on() const { return menuWindow().menuProton->isChecked(); }
    bool off() const { return menuWindow().menuProtoff->isChecked(); }

    // Tips as the icon shows them.
    static QList<QByteArray> asShown(const QList<QByteArray>& tips)
    {
        QList<QByteArray> cut;
        for (const QByteArray& tip : tips)
            cut << test::shownTip(tip);
        return cut;
    }

    std::unique_ptr<test::TestEnvironment> m_env;
    test::FakeNotifyArea m_area;
    // Refers to the fake's own list, so clearing m_tips in init clears what the fake recorded.
    QList<QByteArray>& m_tips = m_area.tips;
};

void tst_Protection::initTestCase()
{
    // Never port 80 or 443 here.
    setAdServerPort(0);
    setAdServerTlsPort(0);
    connectMenuCommands(menuWindow());
}

void tst_Protection::init()
{
    m_env = std::make_unique<test::TestEnvironment>();
    setNotifyArea(&m_area);
    TrayAdd(menuWindow(), "Marlowen");
    m_tips.clear();
    AppState& s = appState();
    s.BlockListPath = m_env->path("mlw_hosts.dat");
    s.HostsPath = m_env->path("hosts");
    // Every test starts from the same state: server and popup blocking wanted, counters 57 and 3,
    // protection marked off and popup events disabled.
    s.UseServer = 1;
    s.BlockPopups = true;
    s.AdCount = 57;
    s.PopCount = 3;
    menuWindow().menuProton->setChecked(false);
    menuWindow().menuProtoff->setChecked(true);
    menuWindow().IEEvents1->setEnabled(false);
    m_env->writeFile("hosts", "user's own\r\n");
    // The settings key exists once the settings were created.
    m_env->registry.putString(Key, "Version", "1.5");
}

void tst_Protection::cleanup()
{
    StopAdServer();
    // QTRY_COMPARE keeps processing events and polling until the server reports no open
    // connection.
    QTRY_COMPARE(adServerConnections(), 0);
    TrayDelete();
    setNotifyArea(nullptr);
    m_env.reset();
}

void tst_Protection::enable()
{
    m_env->writeFile("mlw_hosts.dat", "a\r\nb\r\nc\r\n");
    // What the status window says while events run (the copy, the half-second pause).
    QStringList shown;
    bool busyMeanwhile = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!statusWindowLoaded())
            return;
        const QString text = statusWindow().lblStatus->text();
        if (shown.isEmpty() || shown.last() != text)
            shown.append(text);
        busyMeanwhile = busyMeanwhile && appState().Busy;
    });
    watch.start(5);
    EnableProtection();
    watch.stop();
    QCOMPARE(m_env->readFile("hosts"), QByteArray("a\r\nb\r\nc\r\n\r\n127.0.0.1 localhost\r\n"));
    QCOMPARE(m_tips, asShown(QList<QByteArray>{
                         "Marlowen (enabled)\r\nAds blocked: 57\r\nPopUps blocked: 3"}));
    QVERIFY(on());
    QVERIFY(!off());
    QCOMPARE(m_env->registry.stringValue(Key, "Enabled"), QByteArray("True"));
    QVERIFY(appState().PopupBlockingActive);
    QVERIFY(menuWindow().IEEvents1->Enabled());
    // The last text shown before the window closed is the popup step; once EnableProtection
    // returns, Busy is cleared and the window is unloaded.
    QCOMPARE(shown.last(), QStringLiteral("Starting popup protection..."));
    QVERIFY(busyMeanwhile);
    QVERIFY(!appState().Busy);
    QVERIFY(!statusWindowLoaded());
    QVERIFY(m_env->dialogs.messages.isEmpty());
    // The server listens while protection is on.
    QVERIFY(adServerPort() != 0);
}

void tst_Protection::enableWithoutPopups()
{
    // An empty block list still gets the blank line and the localhost line appended. Popup events
    // and popup blocking, set on beforehand, must be switched off when BlockPopups is false, and
    // with UseServer 0 the server stays stopped and the tip says the counter is disabled.
    m_env->writeFile("mlw_hosts.dat", "");
    appState().BlockPopups = false;
    appState().UseServer = 0;
    menuWindow().IEEvents1->setEnabled(true);
    appState().PopupBlockingActive = true;
    EnableProtection();
    QCOMPARE(m_env->readFile("hosts"), QByteArray("\r\n127.0.0.1 localhost\r\n"));
    QVERIFY(!menuWindow().IEEvents1->Enabled());
    QVERIFY(!appState().PopupBlockingActive);
    QCOMPARE(m_tips,
             asShown(QList<QByteArray>{"Marlowen (enabled)\r\nAds blocked: counter disabled\r\n"
                                       "PopUps blocked: 3"}));
    QCOMPARE(adServerPort(), quint16(0));
}

void tst_Protection::enableWithoutBlockList()
{
    // Switched off at once, silently: the tip says enabled, then disabled.
    appState().Busy = true;
    EnableProtection();
    QVERIFY(off());
    QVERIFY(!on());
    QCOMPARE(m_tips.size(), 2);
    QVERIFY(m_tips[0].startsWith("Marlowen (enabled)"));
    QVERIFY(m_tips[1].startsWith("Marlowen (disabled)"));
    QCOMPARE(m_env->readFile("hosts"), Neutral);
    QVERIFY(m_env->dialogs.messages.isEmpty());
    QVERIFY(appState().Busy);
    QVERIFY(!statusWindowLoaded());
}

void tst_Protection::enableUnwritableHosts()
{
    // The hosts file's folder is missing: one error message, and protection ends off.
    m_env->writeFile("mlw_hosts.dat", "127.0.0.1 a\r\n");
    appState().HostsPath = m_env->path("no such folder/hosts");
    EnableProtection();
    QCOMPARE(m_env->dialogs.messages.size(), 1);
    const auto& m = m_env->dialogs.messages.first();
    QCOMPARE(m.icon, MsgIcon::Error);
    QCOMPARE(m.title, QStringLiteral("Marlowen"));
    QVERIFY(m.text.contains(appState().HostsPath));
    QVERIFY(m.text.contains("not on"));
    QVERIFY(off());
    QVERIFY(!on());
    // The failure is stored as Enabled False, and popup blocking, popup events, Busy, the status
    // window and the server all end as after a switch off.
    QCOMPARE(m_env->registry.stringValue(Key, "Enabled"), QByteArray("False"));
    QVERIFY(m_tips.last().startsWith("Marlowen (disabled)"));
    QVERIFY(!appState().PopupBlockingActive);
    QVERIFY(!menuWindow().IEEvents1->Enabled());
    QVERIFY(!appState().Busy);
    QVERIFY(!statusWindowLoaded());
    QCOMPARE(adServerPort(), quint16(0));

    // An unknown hosts file location is a failure too.
    m_env->dialogs.messages.clear();
    appState().HostsPath.clear();
    EnableProtection();
    QCOMPARE(m_env->dialogs.messages.size(), 1);
    QVERIFY(off());
}

void tst_Protection::disable()
{
    m_env->writeFile("mlw_hosts.dat", "a\r\n");
    EnableProtection();
    m_tips.clear();
    // Changed after enabling, so the tip and the stored Ad_Count must show the value at the moment
    // of switching off: 60, not 57.
    appState().AdCount = 60;
    DisableProtection();
    QVERIFY(off());
    QVERIFY(!on());
    QCOMPARE(m_tips, asShown(QList<QByteArray>{
                         "Marlowen (disabled)\r\nAds blocked: 60\r\nPopups blocked: 3"}));
    QCOMPARE(m_env->registry.stringValue(Key, "Enabled"), QByteArray("False"));
    QCOMPARE(m_env->registry.stringValue(Key, "Ad_Count"), QByteArray("60"));
    QCOMPARE(m_env->registry.stringValue(Key, "Pop_Count"), QByteArray("3"));
    QCOMPARE(m_env->readFile("hosts"), Neutral);
    QVERIFY(!appState().PopupBlockingActive);
    QVERIFY(!menuWindow().IEEvents1->Enabled());
    QCOMPARE(adServerPort(), quint16(0));
    QVERIFY(m_env->dialogs.messages.isEmpty());
}

void tst_Protection::disableUnwritableHosts()
{
    appState().HostsPath = m_env->path("no such folder/hosts");
    // The marks are set to on by hand so there is something to switch off; even though the write
    // fails, the marks end off and Enabled is stored as False.
    menuWindow().menuProton->setChecked(true);
    menuWindow().menuProtoff->setChecked(false);
    DisableProtection();
    QVERIFY(off());
    QCOMPARE(m_env->dialogs.messages.size(), 1);
    QCOMPARE(m_env->dialogs.messages.first().icon, MsgIcon::Error);
    QVERIFY(m_env->dialogs.messages.first().text.contains(appState().HostsPath));
    QCOMPARE(m_env->registry.stringValue(Key, "Enabled"), QByteArray("False"));

    // Where the hosts file is unknown no block list was written: no warning that it
    // may still hold one.
    m_env->dialogs.messages.clear();
    appState().HostsPath.clear();
    menuWindow().menuProton->setChecked(true);
    menuWindow().menuProtoff->setChecked(false);
    DisableProtection();
    QVERIFY(off());
    QVERIFY(m_env->dialogs.messages.isEmpty());
}

void tst_Protection::menuCommands()
{
    // Through the real menu items: Qt's own toggling of the marks must not matter.
    m_env->writeFile("mlw_hosts.dat", "a\r\n");
    menuWindow().menuProtoff->trigger(); // already off: nothing happens
    QCOMPARE(m_env->readFile("hosts"), QByteArray("user's own\r\n"));
    QVERIFY(off());
    QVERIFY(!on());
    QVERIFY(m_tips.isEmpty());

    menuWindow().menuProton->trigger();
    QVERIFY(on());
    QVERIFY(!off());
    QCOMPARE(m_env->readFile("hosts"), QByteArray("a\r\n\r\n127.0.0.1 localhost\r\n"));
    QCOMPARE(m_tips.size(), 1);

    // The hosts file is changed behind the program's back; a second switch on must leave it as it
    // is and add no tip.
    m_env->writeFile("hosts", "changed\r\n");
    menuWindow().menuProton->trigger(); // already on: no rewrite, no status window
    QVERIFY(on());
    QVERIFY(!off());
    QCOMPARE(m_env->readFile("hosts"), QByteArray("changed\r\n"));
    QCOMPARE(m_tips.size(), 1);

    menuWindow().menuProtoff->trigger();
    QVERIFY(off());
    QVERIFY(!on());
    QCOMPARE(m_env->readFile("hosts"), Neutral);
    QVERIFY(m_env->dialogs.messages.isEmpty());
}

void tst_Protection::menuWithoutBlockList()
{
    // Unlike a direct EnableProtection, which switches on and back off and writes the neutral
    // file, the menu command checks for the block list first: one information message, no tip, and
    // the user's hosts file left untouched.
    menuProton_Click();
    QCOMPARE(m_env->dialogs.messages.size(), 1);
    QCOMPARE(m_env->dialogs.messages.first().text,
             QStringLiteral("You need to update your hosts file first."));
    QCOMPARE(m_env->dialogs.messages.first().icon, MsgIcon::Information);
    QVERIFY(off());
    QVERIFY(m_tips.isEmpty());
    QCOMPARE(m_env->readFile("hosts"), QByteArray("user's own\r\n"));
}

void tst_Protection::switchesDoNotNest_data()
{
    QTest::addColumn<bool>("secondOn");
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<bool>("endsOn");
    // The editor's Save clicked again while the first switch clears the cache.
    QTest::newRow("on again") << true << QByteArray("second\r\n\r\n127.0.0.1 localhost\r\n")
                              << true;
    QTest::newRow("off meanwhile") << false << Neutral << false;
}

void tst_Protection::switchesDoNotNest()
{
    QFETCH(bool, secondOn);
    QFETCH(QByteArray, hosts);
    QFETCH(bool, endsOn);
    m_env->writeFile("mlw_hosts.dat", "first\r\n");
    // ClearCache makes the first switch pause, and the zero-delay timer runs inside that pause, so
    // a second switch starts while the first is still under way.
    appState().ClearCache = true;
    bool asked = false;
    bool firstStillRunning = false;
    // Fires in the first switch's first pause (the cache clearing's).
    QTimer::singleShot(0, [&] {
        asked = true;
        m_env->writeFile("mlw_hosts.dat", "second\r\n");
        secondOn ? EnableProtection() : DisableProtection();
        // Sampled after the second call has returned: the first switch's status window and Busy
        // flag must still be in place.
        firstStillRunning = statusWindowLoaded() && appState().Busy;
    });
    EnableProtection();
    QVERIFY(asked);
    // The second one waited for the first and then ran whole.
    QVERIFY(firstStillRunning);
    // The hosts file, the check mark and the stored Enabled value end as the second call left
    // them, with one tip from each call.
    QCOMPARE(m_env->readFile("hosts"), hosts);
    QCOMPARE(on(), endsOn);
    QCOMPARE(m_env->registry.stringValue(Key, "Enabled"), QByteArray(endsOn ? "True" : "False"));
    QCOMPARE(m_tips.size(), 2);
    QVERIFY(!statusWindowLoaded());
    QVERIFY(!appState().Busy);
}

void tst_Protection::hostsErrorNamesLinkTarget()
{
    // The data folder's link to a hosts file that cannot be written: the message names
    // the file the user knows.
    m_env->writeFile("mlw_hosts.dat", "127.0.0.1 a\r\n");
    const QString target = m_env->path("etc/hosts"); // its folder is missing
    const QString link = m_env->path("hosts-link");
    // QFile::link makes a symbolic link even though its target does not exist; writing through it
    // fails because the target's folder is missing.
    QVERIFY(QFile::link(target, link));
    appState().HostsPath = link;
    EnableProtection();
    QCOMPARE(m_env->dialogs.messages.size(), 1);
    const QString text = m_env->dialogs.messages.first().text;
    QVERIFY2(text.contains(target), qPrintable(text));
    QVERIFY2(!text.contains(link), qPrintable(text));
    QVERIFY(off());
}

QTEST_MAIN(tst_Protection)
#include "tst_protection.moc"
