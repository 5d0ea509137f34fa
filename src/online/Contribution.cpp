#include "OnlineSettings.h"
#include "SmtpDialogue.h"
#include "WaitWindow.h"
#include "app/core/AppState.h"
#include "frmContribute.h"

#include <QTimer>

namespace mlw
{

namespace
{

// Holds the last status text, then closes the wait window and ends the busy time.
void finishContribution(bool sent)
{
    showWaitStatus(sent ? QStringLiteral("Information sent!")
                        : QStringLiteral("Error sending host(s)"));
    QTimer::singleShot(sent ? 2000 : 3000, Qt::PreciseTimer, [] {
        closeWaitWindow();
        appState().Busy = false;
    });
}

} // namespace

QByteArray contributionMessage(const QByteArray& site, const QByteArray& hosts)
{
    return QByteArray("Subject: ") + AppTitle + " (1.31) host\r\n" + "\r\n" + "-- website --\r\n" +
           site + "\r\n" + "-- hosts --\r\n" + hosts + "\r\n";
}

void SendContribution(const QString& site, const QString& hosts)
{
    unloadContributeWindow();
    appState().Busy = true;
    showWaitStatus(QStringLiteral("Connecting..."));

    const OnlineSettings& settings = onlineSettings();
    auto* dialogue = new SmtpDialogue;
    dialogue->setReplyTimeout(settings.mailReplyTimeoutMs);
    QObject::connect(dialogue, &SmtpDialogue::connected,
                     [] { showWaitStatus(QStringLiteral("Connected, sending data...")); });
    QObject::connect(dialogue, &SmtpDialogue::finished, [dialogue](bool accepted) {
        dialogue->deleteLater();
        finishContribution(accepted);
    });
    dialogue->start(QString::fromLatin1(settings.mailServerHost), settings.mailPort,
                    settings.contributionSender, settings.contributionRecipient,
                    contributionMessage(site.toLocal8Bit(), hosts.toLocal8Bit()));
}

} // namespace mlw
