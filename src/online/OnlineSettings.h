#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace mlw
{

// Where the online services go. The values come from the build; tests point them
// at their own local servers.
struct OnlineSettings {
    QByteArray updateServerHost; // host[:port]
    QByteArray updateUrl;        // the whole block list URL; empty: from updateServerHost
    QByteArray mailServerHost;
    quint16 mailPort = 25;
    QByteArray contributionSender;
    QByteArray contributionRecipient;
    int mailReplyTimeoutMs = 30'000;
};

OnlineSettings& onlineSettings();
// Back to the values of the build.
void resetOnlineSettings();

} // namespace mlw
