#include "Wiring.h"

#include "Protection.h"
#include "StartUp.h"
#include "app/core/Hooks.h"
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
}

} // namespace mlw
