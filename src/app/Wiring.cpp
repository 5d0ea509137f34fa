#include "Wiring.h"

#include "ExitSignals.h"
#include "Protection.h"
#include "StartUp.h"
#include "browser/BlockPopupWindow.h"
#include "core/AppState.h"
#include "core/TrayText.h"
#include "hosts/HostsEditor.h"
#include "server/AdServer.h"
#include "server/ReplacementServer.h"
#include "settings/SettingsWindow.h"
#include "tray/Tray.h"
#include "tray/frmMenu.h"

namespace mlw
{

void connectSubsystems()
{
    // The hidden window handles the control's NewWindow with the pop-up blocker.
    connectPopupBlocker(menuWindow().IEEvents1);
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    // The tray tip follows the counters and the counter setting.
    QObject::connect(&adServer(), &ReplacementServer::adCounted,
                     [] { TrayModifyTip(TrayText(TipBuilder::Server)); });
    QObject::connect(&popupSignals(), &PopupSignals::popupBlocked,
                     [] { TrayModifyTip(TrayText(TipBuilder::PopupBlocker)); });
    QObject::connect(&settingsSignals(), &SettingsSignals::useServerSaved, [] {
        TrayModifyTip(TrayText(TipBuilder::Settings, appState().ProtectionOn));
    });
    // A saved list goes into the hosts file while protection is on; also after a failed
    // save, which may have changed the list part way.
    QObject::connect(&editorSignals(), &EditorSignals::blockListSaved, [] {
        if (appState().ProtectionOn)
            EnableProtection();
    });
}

void installEnding(QObject* app)
{
    installExitSignals(app, [] { ShutDownFromOutside(); });
    installSessionEnd([] { ShutDownFromOutside(); });
}

} // namespace mlw
