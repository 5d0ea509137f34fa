/*
 * Mails a contribution: SendContribution closes the contribute window, marks the app Busy and
 * starts an SmtpDialogue configured from the online settings. The dialogue's connected and
 * finished signals update the wait window, and finishContribution holds the final status briefly
 * before closing it and clearing Busy.
 */
#include "OnlineSettings.h"
#include "SmtpDialogue.h"
#include "WaitWindow.h"
#include "core/AppState.h"
#include "frmContribute.h"

#include <QCoreApplication>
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
    // A named timer, so that the hold can be seen without a clock.
    auto* hold = new QTimer(QCoreApplication::instance());
    hold->setObjectName(QStringLiteral("contributionHold"));
    hold->setSingleShot(true);
    hold->setTimerType(Qt::PreciseTimer);
    QObject::connect(hold, &QTimer::timeout, hold, [hold] {
        hold->deleteLater();
        closeWaitWindow();
        appState().Busy = false;
    });
    // Success is held for 2 s, failure for 3 s.
    hold->start(sent ? 2000 : 3000);
}

} // namespace

QByteArray contributionMessage(const QByteArray& site, const QByteArray& hosts)
{
    // The Subject line, an empty line, then the site and the hosts each under a heading line,
    // every line ended by CR LF.
    return QByteArray("Subject: ") + AppTitle + " (1.31) host\r\n" + "\r\n" + "-- website --\r\n" +
           site + "\r\n" + "-- hosts --\r\n" + hosts + "\r\n";
}

void SendContribution(const QString& site, const QString& hosts)
{
    // Closing the window first matters: its unload clears Busy, which is then set again here.
    unloadContributeWindow();
    appState().Busy = true;
    showWaitStatus(QStringLiteral("Connecting..."));

    const OnlineSettings& settings = onlineSettings();
    auto* dialogue = new SmtpDialogue;
    dialogue->setReplyTimeout(settings.mailReplyTimeoutMs);
    QObject::connect(dialogue, &SmtpDialogue::connected,
                     [] { showWaitStatus(QStringLiteral("Connected, sending data...")); });
    QObject::connect(dialogue, &SmtpDialogue::finished, [dialogue](bool accepted) {
        // finished is emitted from within the dialogue's own slot, so it is deleted later rather
        // than at once.
        dialogue->deleteLater();
        finishContribution(accepted);
    });
    dialogue->start(QString::fromLatin1(settings.mailServerHost), settings.mailPort,
                    settings.contributionSender, settings.contributionRecipient,
                    contributionMessage(site.toLocal8Bit(), hosts.toLocal8Bit()));
}

} // namespace mlw
