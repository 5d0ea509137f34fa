#include "MenuCommands.h"

#include "Protection.h"
#include "StartUp.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Pause.h"
#include "core/frmMain.h"
#include "hosts/HostsEditor.h"
#include "hosts/HostsFile.h"
#include "online/BlockListUpdate.h"
#include "online/frmContribute.h"
#include "settings/RegistryRoutines.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindow.h"
#include "tray/frmMenu.h"

#include <QAction>
#include <QDir>
#include <QFile>

namespace mlw
{

namespace
{

// The settings key with its values, then the start-with-the-session entry.
void deleteStoredSettings()
{
    RegistryRoutines& reg = Registry();
    reg.setHkey(RegistryRoutines::HKeyCurrentUser);
    reg.setKeyRoot("Software");
    reg.setSubkey("");
    reg.DeleteKey(AppTitle);
    RemoveStartupEntry();
}

void deleteFileIfThere(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace

void connectMenuCommands(frmMenu& w)
{
    // Qt flips a checkable item's mark before `triggered`; the commands decide the marks
    // themselves, from the mark as it was when the item was chosen.
    QObject::connect(w.menuProton, &QAction::triggered, [a = w.menuProton](bool checked) {
        a->setChecked(!checked);
        menuProton_Click();
    });
    QObject::connect(w.menuProtoff, &QAction::triggered, [a = w.menuProtoff](bool checked) {
        a->setChecked(!checked);
        menuProtoff_Click();
    });
    QObject::connect(w.menuContrib, &QAction::triggered, [] { menuContrib_Click(); });
    QObject::connect(w.menuUpdate, &QAction::triggered, [] { menuUpdate_Click(); });
    QObject::connect(w.menuEdit, &QAction::triggered, [] { menuEdit_Click(); });
    QObject::connect(w.menuRestore, &QAction::triggered, [] { menuRestore_Click(); });
    QObject::connect(w.menuSettings, &QAction::triggered, [] { menuSettings_Click(); });
    QObject::connect(w.menuAbout, &QAction::triggered, [] { menuAbout_Click(); });
    QObject::connect(w.menuClose, &QAction::triggered, [] { menuClose_Click(); });
}

void menuContrib_Click()
{
    ShowContributeWindow();
}

void menuUpdate_Click()
{
    const UpdateResult result = UpdateBlockList();
    if (result == UpdateResult::RestartNeeded)
        ShutDown(0);
    if (result == UpdateResult::Updated && appState().ProtectionOn) {
        // Rebuild the hosts file from the new list.
        DisableProtection();
        Pause(0.1);
        EnableProtection();
    }
}

void menuEdit_Click()
{
    // The editor's right-click menu lives on the menu window.
    frmMenu& menu = menuWindow();
    OpenHostsEditor(EditorMenu{menu.menuMain2, menu.menuERemove});
}

void menuRestore_Click()
{
    const AppState& s = appState();
    // Restore ends with the hosts file as it leaves it, whatever ends it.
    decideShutDownMode(1);
    deleteStoredSettings();
    const bool hostsRestored = RestoreHostsFile();
    deleteFileIfThere(s.BlockListPath);
    deleteFileIfThere(s.HtmlPath);
    const QString title = QString::fromLatin1(AppTitle);
    if (hostsRestored) {
        showMessage(QStringLiteral("Settings restored, %1 will now exit.").arg(title),
                    MsgIcon::Information);
    } else {
        showMessage(QStringLiteral("Settings restored, but your hosts file could not be put "
                                   "back.\nIts backup is kept at %1\n%2 will now exit.")
                        .arg(QDir::toNativeSeparators(s.BackupPath), title),
                    MsgIcon::Error);
    }
    ShutDown(1);
}

void menuSettings_Click()
{
    ShowSettingsWindow();
}

void menuAbout_Click()
{
    showAboutWindow();
}

void menuClose_Click()
{
    ShutDown(0);
}

} // namespace mlw
