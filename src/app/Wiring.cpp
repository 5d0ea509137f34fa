#include "Wiring.h"

#include "ExitSignals.h"
#include "Protection.h"
#include "StartUp.h"
#include "core/Hooks.h"
#include "browser/BlockPopupWindow.h"
#include "browser/IEEvents.h"
#include "hosts/HostsEditor.h"
#include "tray/Tray.h"
#include "tray/frmMenu.h"

#include <QAction>

namespace mlw
{

void installHooks()
{
    Hooks& h = hooks();
    h.enableProtection = [] { EnableProtection(); };
    h.disableProtection = [] { DisableProtection(); };
    h.shutDown = [](short mode) { ShutDown(mode); };
    h.protectionOn = [] { return menuWindow().menuProton->isChecked(); };
    h.trayModifyTip = [](const QByteArray& tip) { TrayModifyTip(tip); };
    // The editor's right-click menu lives on the menu window.
    setEditorMenuSource([] {
        return EditorMenu{menuWindow().menuMain2, menuWindow().menuERemove};
    });
    h.setBrowserEventsEnabled = [](bool enabled) { menuWindow().IEEvents1->setEnabled(enabled); };
    // The hidden window handles the control's NewWindow with the pop-up blocker.
    connectPopupBlocker(menuWindow().IEEvents1);
}

void installEnding(QObject* app)
{
    installExitSignals(app, [] { ShutDownFromOutside(); });
    installSessionEnd([] { ShutDownFromOutside(); });
}

} // namespace mlw
