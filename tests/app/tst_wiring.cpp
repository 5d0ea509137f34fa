// The program's wiring: what the subsystems report reaches the tray tip and the
// protection switch, and the hidden window's control blocks pop-ups.
#include "FakeNotifyArea.h"
#include "FakeShellWindows.h"
#include "Fakes.h"
#include "app/Wiring.h"
#include "browser/BlockPopupWindow.h"
#include "browser/IEEvents.h"
#include "core/AppState.h"
#include "core/Services.h"
#include "core/TrayText.h"
#include "hosts/HostsEditor.h"
#include "server/AdServer.h"
#include "server/ReplacementServer.h"
#include "settings/SettingsWindow.h"
#include "tray/Tray.h"
#include "tray/frmMenu.h"

#include <QtTest>

using namespace mlw;

// Registers TipBuilder with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(mlw::TipBuilder)

namespace
{

// The registry key for the settings; savedListRebuildsProtection reads the Enabled value beneath
// it.
const QByteArray Key = "Software\\Marlowen";

// Per-test setup for a tray icon on a fake notify area, with app state set to known counts so that
// TrayText gives the same tip the wiring will show.
struct Fixture {
    test::TestEnvironment env;
    test::FakeNotifyArea area;

    Fixture()
    {
        setAdServerPort(0);
        setAdServerTlsPort(0);
        // The fake area is installed before TrayAdd, so the icon and every later tip land in it
        // and can be read back.
        setNotifyArea(&area);
        TrayAdd(menuWindow(), "Marlowen");
        AppState& s = appState();
        s.AdCount = 7;
        s.PopCount = 2;
        s.UseServer = 1;
        s.BlockPopups = true;
    }
    // Undoes the constructor in reverse: the icon is removed while the fake area is still set,
    // then the area is detached.
    ~Fixture()
    {
        TrayDelete();
        setNotifyArea(nullptr);
        unloadMenuWindow();
    }
};

} // namespace

class tst_Wiring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tipFollowsReports_data();
    void tipFollowsReports();
    void savedListRebuildsProtection_data();
    void savedListRebuildsProtection();
    void hiddenWindowBlocksPopups();
};

void tst_Wiring::initTestCase()
{
    // Wired twice, as a second call must not double anything.
    connectSubsystems();
    connectSubsystems();
}

// The report column picks the signal to raise: 0 ad counted, 1 pop-up blocked, 2 settings saved.
// The builder column names the tip expected afterwards.
void tst_Wiring::tipFollowsReports_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<bool>("protectionOn");
    QTest::addColumn<TipBuilder>("builder");
    // The settings' tip tells the protection as it is now.
    QTest::newRow("ad counted") << 0 << true << TipBuilder::Server;
    QTest::newRow("pop-up blocked") << 1 << true << TipBuilder::PopupBlocker;
    QTest::newRow("settings saved, on") << 2 << true << TipBuilder::Settings;
    QTest::newRow("settings saved, off") << 2 << false << TipBuilder::Settings;
}

void tst_Wiring::tipFollowsReports()
{
    QFETCH(int, report);
    QFETCH(bool, protectionOn);
    QFETCH(TipBuilder, builder);
    Fixture f;
    appState().ProtectionOn = protectionOn;
    // The expected tip is built from the same state the handler will read, before anything is
    // raised.
    const QByteArray tip = TrayText(builder, protectionOn);
    // Drops the tips that TrayAdd and earlier steps left, so only the report's own tip is
    // compared.
    f.area.tips.clear();
    switch (report) {
    case 0:
        emit adServer().adCounted();
        break;
    case 1:
        emit popupSignals().popupBlocked();
        break;
    default:
        emit settingsSignals().useServerSaved();
        break;
    }
    // Exactly one tip is expected: a handler connected twice by initTestCase would make the list
    // two long.
    QCOMPARE(f.area.tips, QList<QByteArray>{test::shownTip(tip)});
}

void tst_Wiring::savedListRebuildsProtection_data()
{
    QTest::addColumn<bool>("protectionOn");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// Saving the block list rebuilds protection from ProtectionOn: when on, the list is written at the
// start of the hosts file and Enabled is stored; when off, neither happens.
void tst_Wiring::savedListRebuildsProtection()
{
    QFETCH(bool, protectionOn);
    Fixture f;
    AppState& s = appState();
    s.BlockListPath = f.env.path("mlw_hosts.dat");
    s.HostsPath = f.env.path("hosts");
    s.BlockPopups = false;
    f.env.writeFile("mlw_hosts.dat", "127.0.0.1 ads.example\r\n");
    f.env.writeFile("hosts", "127.0.0.1 localhost\r\n");
    f.env.registry.putString(Key, "Version", "1.5"); // the settings key exists
    s.ProtectionOn = protectionOn;
    emit editorSignals().blockListSaved();
    // Switching on writes the list into the hosts file and stores Enabled.
    QCOMPARE(f.env.registry.hasValue(Key, "Enabled"), protectionOn);
    QCOMPARE(f.env.readFile("hosts").startsWith("127.0.0.1 ads.example\r\n"), protectionOn);
    StopAdServer();
}

// Uses the hidden menu window's own IEEvents1 control and runs the wiring twice more, on top of
// initTestCase's two calls.
void tst_Wiring::hiddenWindowBlocksPopups()
{
    Fixture f;
    test::FakeShellWindows shell;
    services().shellWindows = &shell;
    auto popup = shell.open(42);
    // The same status that blocks in tst_Browser::blockPopupWindow.
    popup->status = platform::OLECMDF_SUPPORTED;
    connectSubsystems();
    connectSubsystems();
    menuWindow().IEEvents1->setEnabled(true);
    // Enabling the control finds the one fake window.
    QCOMPARE(menuWindow().IEEvents1->Browsers().Count(), qint16(1));
    f.area.tips.clear();

    // PopCount starts at 2 from the fixture, so one block makes it 3.
    appState().PopupBlockingActive = true;
    QVERIFY(popup->raiseNewWindow());
    // Counted once: the blocker is connected once however often the wiring runs.
    QCOMPARE(appState().PopCount, 3);
    QCOMPARE(f.area.tips.size(), 1);

    // Once the control is disabled, NewWindow is no longer cancelled and nothing more is counted.
    menuWindow().IEEvents1->setEnabled(false);
    QVERIFY(!popup->raiseNewWindow());
    QCOMPARE(appState().PopCount, 3);
}

QTEST_MAIN(tst_Wiring)
#include "tst_wiring.moc"
