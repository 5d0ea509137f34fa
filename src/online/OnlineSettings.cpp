/*
 * Keeps one process-wide OnlineSettings, filled from the build macros on first use;
 * resetOnlineSettings restores those values, mailPort and the reply timeout included.
 */
#include "OnlineSettings.h"

#include "BuildSettings.h"

namespace mlw
{

namespace
{
OnlineSettings buildSettings()
{
    OnlineSettings s;
    s.updateServerHost = MLW_UPDATE_SERVER_HOST;
    s.updateUrl = MLW_UPDATE_URL;
    s.mailServerHost = MLW_MAIL_SERVER_HOST;
    s.contributionSender = MLW_CONTRIBUTION_SENDER;
    s.contributionRecipient = MLW_CONTRIBUTION_RECIPIENT;
    return s;
}
} // namespace

OnlineSettings& onlineSettings()
{
    static OnlineSettings s = buildSettings();
    return s;
}

void resetOnlineSettings()
{
    onlineSettings() = buildSettings();
}

} // namespace mlw
