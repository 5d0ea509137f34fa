// The program's wiring: the hidden window's control blocks pop-ups, and the
// hook switches its watching.
#include "FakeShellWindows.h"
#include "Fakes.h"
#include "app/Wiring.h"
#include "core/AppState.h"
#include "core/Hooks.h"
#include "core/Services.h"
#include "browser/IEEvents.h"
#include "tray/frmMenu.h"

#include <QtTest>

using namespace mlw;

class tst_PopupWiring : public QObject
{
    Q_OBJECT
private slots:
    void hiddenWindowBlocksPopups();
};

void tst_PopupWiring::hiddenWindowBlocksPopups()
{
    test::TestEnvironment env;
    test::FakeShellWindows shell;
    services().shellWindows = &shell;
    auto popup = shell.open(42);
    popup->status = platform::OLECMDF_SUPPORTED;
    installHooks();
    installHooks(); // the handler is connected once however often the hooks are set

    callSetBrowserEventsEnabled(true);
    QVERIFY(menuWindow().IEEvents1->Enabled());
    QCOMPARE(menuWindow().IEEvents1->Browsers().Count(), qint16(1));

    appState().PopupBlockingActive = true;
    QVERIFY(popup->raiseNewWindow());
    QCOMPARE(appState().PopCount, 1);

    callSetBrowserEventsEnabled(false);
    QVERIFY(!menuWindow().IEEvents1->Enabled());
    QVERIFY(!popup->raiseNewWindow());
    QCOMPARE(appState().PopCount, 1);
    unloadMenuWindow();
}

QTEST_MAIN(tst_PopupWiring)
#include "tst_popupwiring.moc"
