#include "Protection.h"

#include "app/core/AppState.h"
#include "app/core/Dialogs.h"
#include "app/core/Hooks.h"
#include "app/core/Pause.h"
#include "app/core/Services.h"
#include "app/core/TrayText.h"
#include "app/core/Windows.h"
#include "browser/IEEvents.h"
#include "cache/BrowserCache.h"
#include "hosts/HostsFile.h"
#include "hosts/ProtectedHosts.h"
#include "server/AdServer.h"
#include "tray/frmMenu.h"

#include <QAction>
#include <QDir>
#include <QLabel>

namespace mlw
{

namespace
{

// One text value under HKEY_CURRENT_USER\Software\Marlowen; a refusal is passed over.
void storeValue(const QByteArray& name, const QByteArray& text)
{
    platform::IRegistryStore* reg = services().registry;
    if (!reg)
        return;
    platform::Hkey key = 0;
    if (reg->createKey(platform::HKEY_CURRENT_USER, "Software\\Marlowen",
                       platform::access::KeyAllAccess, &key) != platform::status::Success)
        return;
    reg->setValue(key, name, platform::regtype::Sz, text + '\0');
    reg->closeKey(key);
}

void setCheckMarks(bool on)
{
    frmMenu& menu = menuWindow();
    menu.menuProton->setChecked(on);
    menu.menuProtoff->setChecked(!on);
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

QString hostsFileName()
{
    const QString& path = appState().HostsPath;
    return path.isEmpty() ? QStringLiteral("(location unknown)") : QDir::toNativeSeparators(path);
}

// The steps of switching off; `reportHostsFailure` says whether a neutral hosts file
// that cannot be written is worth a message.
void switchOff(bool reportHostsFailure)
{
    AppState& s = appState();
    callTrayModifyTip(TrayText(TipBuilder::DisableProtection));
    StopAdServer();
    storeValue("Enabled", "False");
    setCheckMarks(false);
    setPopupBlocking(false);
    storeValue("Pop_Count", QByteArray::number(s.PopCount));
    storeValue("Ad_Count", QByteArray::number(s.AdCount));
    if (!WriteNeutralHosts() && reportHostsFailure) {
        showMessage(QStringLiteral("Could not write the hosts file %1.\r\nProtection is off, but "
                                   "the hosts file may still hold the block list.")
                        .arg(hostsFileName()),
                    MsgIcon::Error);
    }
}

} // namespace

void EnableProtection()
{
    AppState& s = appState();
    callTrayModifyTip(TrayText(TipBuilder::EnableProtection));
    StartAdServer();
    if (!BlockListExists()) {
        DisableProtection();
        return;
    }
    s.Busy = true;
    statusWindow().setWindowTitle(QStringLiteral("%1 -- Status").arg(QLatin1String(AppTitle)));
    statusWindow().show();
    storeValue("Enabled", "True");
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

void DisableProtection()
{
    switchOff(true);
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
