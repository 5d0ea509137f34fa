#include "BlockListUpdate.h"

#include "OnlineSettings.h"
#include "WaitWindow.h"
#include "app/core/AppState.h"
#include "app/core/Dialogs.h"
#include "app/core/Hooks.h"
#include "app/core/Pause.h"
#include "app/core/Services.h"

namespace mlw
{

namespace
{

// Stores Enabled = "True", so that the next start switches protection on.
void storeProtectionEnabled()
{
    platform::IRegistryStore* reg = services().registry;
    if (!reg)
        return;
    platform::Hkey key = 0;
    if (reg->createKey(platform::HKEY_CURRENT_USER, "Software\\Marlowen",
                       platform::access::KeyAllAccess, &key) != platform::status::Success)
        return;
    reg->setValue(key, "Enabled", platform::regtype::Sz, QByteArray("True", 5));
    reg->closeKey(key);
}

QString restartText()
{
    const QString title = QLatin1String(AppTitle);
    return title + QStringLiteral(" needs to be restarted for certain features to take effect.") +
           QStringLiteral("\r\n") +
           QStringLiteral("This restart will only happen once, if you update your hosts file "
                          "in the future, ") +
           title + QStringLiteral(" will NOT require a restart.");
}

} // namespace

QByteArray blockListUrl()
{
    return "http://" + onlineSettings().updateServerHost + "/mlw_data/hosts.dat";
}

bool DownloadFile(const QByteArray& sSourceUrl, const QString& sLocalFile)
{
    platform::IUrlDownload* download = services().download;
    return download && download->download(sSourceUrl, sLocalFile) == 0;
}

void UpdateBlockList()
{
    AppState& state = appState();
    state.Busy = true;
    showWaitStatus(QStringLiteral("Locating update server..."));
    Pause(1.0);

    if (!DownloadFile(blockListUrl(), state.BlockListPath)) {
        showWaitStatus(QStringLiteral("Error updating hosts..."));
        Pause(3.0);
        closeWaitWindow();
        state.Busy = false;
        showMessage(QStringLiteral("There was an error updating the hosts. Please ensure that your "
                                   "internet connection is up and running."),
                    MsgIcon::Error);
        return;
    }

    showWaitStatus(QStringLiteral("Saving hosts..."));
    Pause(1.0);
    closeWaitWindow();
    state.Busy = false;

    if (state.FirstRun) {
        showMessage(restartText(), MsgIcon::Information);
        storeProtectionEnabled();
        callShutDown(0);
        return;
    }
    if (isProtectionOn()) {
        // Rebuild the hosts file from the new list.
        callDisableProtection();
        Pause(0.1);
        callEnableProtection();
    }
}

} // namespace mlw
