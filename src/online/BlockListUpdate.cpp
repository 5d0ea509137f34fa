/*
 * Fetches the block list through the platform download service into BlockListPath, showing
 * progress in the wait window with short pauses so each status can be read. Busy is held from the
 * start and released on both outcomes before any message is shown; a first run also stores Enabled
 * as True and reports that a restart is needed.
 */
#include "BlockListUpdate.h"

#include "OnlineSettings.h"
#include "WaitWindow.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Pause.h"
#include "core/Services.h"
#include "settings/SettingsStore.h"

namespace mlw
{

namespace
{

QString restartText()
{
    // The restart notice is two lines joined by CR LF.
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
    const OnlineSettings& s = onlineSettings();
    // A URL set in the build takes precedence; otherwise the address is made from the server host.
    if (!s.updateUrl.isEmpty())
        return s.updateUrl;
    return "http://" + onlineSettings().updateServerHost + "/mlw_data/hosts.dat";
}

bool DownloadFile(const QByteArray& sSourceUrl, const QString& sLocalFile)
{
    platform::IUrlDownload* download = services().download;
    // Without a download service the download counts as failed; a zero result from the service
    // means success.
    return download && download->download(sSourceUrl, sLocalFile) == 0;
}

UpdateResult UpdateBlockList()
{
    AppState& state = appState();
    state.Busy = true;
    showWaitStatus(QStringLiteral("Locating update server..."));
    Pause(1.0);

    if (!DownloadFile(blockListUrl(), state.BlockListPath)) {
        showWaitStatus(QStringLiteral("Error updating hosts..."));
        Pause(3.0);
        closeWaitWindow();
        // Busy ends before the error message is shown.
        state.Busy = false;
        showMessage(QStringLiteral("There was an error updating the hosts. Please ensure that your "
                                   "internet connection is up and running."),
                    MsgIcon::Error);
        return UpdateResult::Failed;
    }

    showWaitStatus(QStringLiteral("Saving hosts..."));
    Pause(1.0);
    closeWaitWindow();
    state.Busy = false;

    if (state.FirstRun) {
        showMessage(restartText(), MsgIcon::Information);
        // The next start switches protection on by itself.
        WriteSettingText("Enabled", "True");
        return UpdateResult::RestartNeeded;
    }
    return UpdateResult::Updated;
}

} // namespace mlw
