#include "Protection.h"

#include "browser/IEEvents.h"
#include "cache/BrowserCache.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Pause.h"
#include "core/TrayText.h"
#include "core/frmStatus.h"
#include "hosts/HostsFile.h"
#include "hosts/ProtectedHosts.h"
#include "server/AdServer.h"
#include "settings/SettingsStore.h"
#include "tray/Tray.h"
#include "tray/frmMenu.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace mlw
{

namespace
{

void setCheckMarks(bool on)
{
    frmMenu& menu = menuWindow();
    menu.menuProton->setChecked(on);
    menu.menuProtoff->setChecked(!on);
    appState().ProtectionOn = on;
}

void setPopupBlocking(bool on)
{
    if (IEEvents* events = menuWindow().IEEvents1)
        events->setEnabled(on);
    appState().PopupBlockingActive = on;
}

void setStatusText(const char* text)
{
    statusWindow().lblStatus->setText(QString::fromLatin1(text));
}

// The file the user knows: the target of the link in the program's data folder.
QString hostsFileName()
{
    const QString& path = appState().HostsPath;
    if (path.isEmpty())
        return QStringLiteral("(location unknown)");
    const QFileInfo info(path);
    return QDir::toNativeSeparators(info.isSymLink() ? info.symLinkTarget() : path);
}

// The steps of switching off; `reportHostsFailure` says whether a neutral hosts file
// that cannot be written is worth a message.
void switchOff(bool reportHostsFailure)
{
    TrayModifyTip(TrayText(TipBuilder::DisableProtection));
    StopAdServer();
    WriteSettingText("Enabled", "False");
    setCheckMarks(false);
    setPopupBlocking(false);
    SaveCounters();
    // Without a known location no block list was ever written: nothing to warn of.
    const bool located = !appState().HostsPath.isEmpty();
    if (!WriteNeutralHosts() && reportHostsFailure && located) {
        showMessage(QStringLiteral("Could not write the hosts file %1.\r\nProtection is off, but "
                                   "the hosts file may still hold the block list.")
                        .arg(hostsFileName()),
                    MsgIcon::Error);
    }
}

enum class Switch { None, On, Off };

// Switches never run nested: one asked for while another yields (its pauses, the
// copy) is carried out after it; of several asked for meanwhile, the last counts.
bool g_switching = false;
Switch g_next = Switch::None;

void switchOn();

void runSwitch(Switch wanted)
{
    g_next = wanted;
    if (g_switching)
        return;
    g_switching = true;
    // Also reset when a test's process exit unwinds through a switch.
    struct Reset {
        ~Reset()
        {
            g_switching = false;
            g_next = Switch::None;
        }
    } reset;
    while (g_next != Switch::None) {
        const Switch now = g_next;
        g_next = Switch::None;
        if (now == Switch::On)
            switchOn();
        else
            switchOff(true);
    }
}

void switchOn()
{
    AppState& s = appState();
    TrayModifyTip(TrayText(TipBuilder::EnableProtection));
    StartAdServer();
    if (!BlockListExists()) {
        switchOff(true);
        return;
    }
    s.Busy = true;
    statusWindow().setWindowTitle(QStringLiteral("%1 -- Status").arg(QLatin1String(AppTitle)));
    statusWindow().show();
    WriteSettingText("Enabled", "True");
    setCheckMarks(true);
    if (s.ClearCache)
        ClearBrowserCache();
    setStatusText("Starting protection...");

    if (!WriteProtectedHosts()) {
        // Never claim protection that the hosts file does not give.
        unloadStatusWindow();
        switchOff(false);
        showMessage(QStringLiteral("Could not write the hosts file %1.\r\nProtection is not on.")
                        .arg(hostsFileName()),
                    MsgIcon::Error);
        s.Busy = false;
        return;
    }

    if (s.BlockPopups) {
        setStatusText("Starting popup protection...");
        setPopupBlocking(true);
        Pause(0.5);
    } else {
        setPopupBlocking(false);
    }
    unloadStatusWindow();
    s.Busy = false;
}

} // namespace

void EnableProtection()
{
    runSwitch(Switch::On);
}

void DisableProtection()
{
    runSwitch(Switch::Off);
}

void menuProton_Click()
{
    if (menuWindow().menuProton->isChecked())
        return;
    if (BlockListExists())
        EnableProtection();
    else
        showMessage(QStringLiteral("You need to update your hosts file first."),
                    MsgIcon::Information);
}

void menuProtoff_Click()
{
    if (menuWindow().menuProtoff->isChecked())
        return;
    DisableProtection();
}

} // namespace mlw
