/*
 * Tests the contribution path: the SMTP data-block and HELO helpers, SmtpDialogue against a
 * ScriptedSmtp peer whose replies are overridden per step by key, and the frmContribute window
 * together with the wait window it hands over to. Each test gets a fresh TestEnvironment and
 * records every status text the wait window shows, through a connection owned by m_watch. Cleanup
 * drops that connection first, then closes the windows and restores the online settings. The
 * dialogue tests assert the exact command sequence the peer heard, the body lines, and a single
 * finished emission. The window tests check validation messages, the Busy flag and the timed hold
 * of the last status.
 */
#include "Fakes.h"
#include "LocalServers.h"
#include "ScriptedSmtp.h"
#include "core/AppState.h"
#include "online/OnlineSettings.h"
#include "online/SmtpDialogue.h"
#include "online/WaitWindow.h"
#include "online/frmContribute.h"
#include "online/frmUpdate.h"

#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace mlw;
using namespace mlw::test;

// The contribution window and its mail dialogue, against a strict scripted server.
class tst_Contribute : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dataBlock_data();
    void dataBlock();
    void heloAddress_data();
    void heloAddress();

    void dialogueDelivers();
    void dialogueMultiLineReplies();
    void dialogueRefused_data();
    void dialogueRefused();
    void dialogueUnreachable();

    void windowLoads();
    void validation_data();
    void validation();
    void sendShowsProgress_data();
    void sendShowsProgress();

private:
    // A fresh environment for each test, made in init and destroyed last in cleanup; its dialogs
    // field records the message boxes shown.
    std::unique_ptr<TestEnvironment> m_env;
    // Every wait-window status text in the order shown, cleared in init.
    QStringList m_statuses;
    std::unique_ptr<QObject> m_watch; // holds the connection to the wait window's signals
};

namespace
{
// Runs one dialogue to its end; returns the finished() result.
bool runDialogue(ScriptedSmtp& peer, const QByteArray& text, int replyTimeoutMs = 5000,
                 bool* connected = nullptr)
{
    // A new dialogue on each call, so no state carries over between rows.
    SmtpDialogue dialogue;
    dialogue.setReplyTimeout(replyTimeoutMs);
    // Both spies are attached before start so an early emission is not missed.
    QSignalSpy done(&dialogue, &SmtpDialogue::finished);
    QSignalSpy up(&dialogue, &SmtpDialogue::connected);
    dialogue.start(QStringLiteral("127.0.0.1"), peer.port(), "marlowen@test.invalid",
                   "hosts@test.invalid", text);
    // A dialogue that does not finish within 15 s counts as a failure, the same as a false result.
    if (!done.wait(15000))
        return false;
    // Lets the event loop run briefly so that a second finished or connected emission would show
    // up in the counts checked below.
    QTest::qWait(50);
    if (connected)
        *connected = up.size() == 1;
    // Success needs exactly one finished emission, and it must carry true.
    return done.size() == 1 && done.first().first().toBool();
}

using Lines = QList<QByteArray>;
} // namespace

void tst_Contribute::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_statuses.clear();
    m_watch = std::make_unique<QObject>();
    // The lambda is owned by m_watch, so destroying m_watch cuts the connection before this
    // object's lists go away.
    connect(&waitSignals(), &WaitSignals::statusShown, m_watch.get(),
            [this](const QString& text) { m_statuses << text; });
}

void tst_Contribute::cleanup()
{
    // Dropped first so that statuses emitted while the windows close no longer reach m_statuses.
    m_watch.reset();
    unloadContributeWindow();
    closeWaitWindow();
    resetOnlineSettings();
    m_env.reset();
}

void tst_Contribute::dataBlock_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    // Each row maps message text to what goes on the wire after DATA: every line end becomes CRLF,
    // a line starting with a dot gets one more dot, and a final CRLF and the lone-dot end mark are
    // appended. For example, "a\r\nb" has no final line end, so "\r\n.\r\n" is added, giving
    // "a\r\nb\r\n.\r\n".
    QTest::newRow("crlf lines") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n.\r\n");
    // A text already ending in CRLF gets no second CRLF before the end mark.
    QTest::newRow("final line end kept once") << QByteArray("a\r\n") << QByteArray("a\r\n.\r\n");
    QTest::newRow("lone lf") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n.\r\n");
    QTest::newRow("lone cr") << QByteArray("a\rb") << QByteArray("a\r\nb\r\n.\r\n");
    // CR CR LF is a lone CR followed by a CRLF, so it yields two line ends and an empty line
    // between a and b.
    QTest::newRow("cr cr lf") << QByteArray("a\r\r\nb") << QByteArray("a\r\n\r\nb\r\n.\r\n");
    // LF then CR is not merged into one end: each counts as a line end of its own.
    QTest::newRow("lf cr is two ends") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb\r\n.\r\n");
    QTest::newRow("a lone dot line")
        << QByteArray("a\n.\nb") << QByteArray("a\r\n..\r\nb\r\n.\r\n");
    QTest::newRow("dot at the start")
        << QByteArray(".x\r\n..y") << QByteArray("..x\r\n...y\r\n.\r\n");
    QTest::newRow("dot inside a line") << QByteArray("a.b .") << QByteArray("a.b .\r\n.\r\n");
    QTest::newRow("empty lines kept") << QByteArray("a\n\nb") << QByteArray("a\r\n\r\nb\r\n.\r\n");
    // Empty text still yields the end mark, alone.
    QTest::newRow("empty text") << QByteArray() << QByteArray(".\r\n");
}

void tst_Contribute::dataBlock()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(smtpDataBlock(text), expected);
}

void tst_Contribute::heloAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("expected");
    // HELO address literals: IPv4 goes in square brackets, an IPv4-mapped IPv6 address is reduced
    // to its IPv4 form, and other IPv6 addresses get the IPv6: tag inside the brackets.
    QTest::newRow("ipv4") << "192.0.2.7" << QByteArray("[192.0.2.7]");
    QTest::newRow("ipv4 mapped") << "::ffff:127.0.0.1" << QByteArray("[127.0.0.1]");
    QTest::newRow("ipv6") << "2001:db8::1" << QByteArray("[IPv6:2001:db8::1]");
}

void tst_Contribute::heloAddress()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, expected);
    QCOMPARE(mlw::heloAddress(QHostAddress(address)), expected);
}

void tst_Contribute::dialogueDelivers()
{
    ScriptedSmtp peer;
    bool connected = false;
    // The hosts hold a lone dot line and a line starting with a dot, and both must be dot-stuffed
    // on the wire.
    const QByteArray text = contributionMessage("www.site.example", "ads.one\n.\n.hidden\nads.two");
    QVERIFY(runDialogue(peer, text, 5000, &connected));
    QVERIFY(connected);
    // The peer records commands exactly as sent, so case matters: helo, rset, mail from and rcpt
    // to go in lower case, and QUIT in upper case.
    QCOMPARE(peer.commands, Lines({"helo [127.0.0.1]", "rset", "mail from: <marlowen@test.invalid>",
                                   "rcpt to: <hosts@test.invalid>", "data", "QUIT"}));
    // The body as the peer read it, still dot-stuffed. The Subject line comes first, then a blank
    // line, then the website and hosts sections, with . sent as .. and .hidden as ..hidden.
    QCOMPARE(peer.dataLines,
             Lines({"Subject: Marlowen (1.31) host", "", "-- website --", "www.site.example",
                    "-- hosts --", "ads.one", "..", "..hidden", "ads.two"}));
    // The peer's early-talk, pipelining and bare-line-end flags must all stay clear, and the
    // connection must end closed.
    QVERIFY(!peer.earlyTalk);
    QVERIFY(!peer.pipelined);
    QVERIFY(!peer.bareLineEnd);
    QVERIFY(peer.closed);
}

void tst_Contribute::dialogueMultiLineReplies()
{
    ScriptedSmtp peer;
    // The replies use 220- and 250- continuation lines. The dialogue has to read through to the
    // last line of each, and the PIPELINING that the helo reply advertises must not make it send
    // commands ahead.
    peer.replies["greeting"] = "220-peer.test first\n220-peer.test second\n220 peer.test ESMTP";
    peer.replies["helo"] = "250-peer.test\n250 PIPELINING";
    QVERIFY(runDialogue(peer, "Subject: x\r\n\r\nbody"));
    // Six commands means the whole dialogue ran, up to and including QUIT.
    QCOMPARE(peer.commands.size(), 6);
    QVERIFY(!peer.pipelined);
}

void tst_Contribute::dialogueRefused_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Lines>("commands"); // what the server heard
    QTest::addColumn<bool>("bodySent");
    // The full command sequence up to DATA. Each row expects a prefix of it plus QUIT; for
    // example, recipient 550 uses mid(0, 4), so helo through rcpt to are heard and then QUIT.
    const Lines all = {"helo [127.0.0.1]", "rset", "mail from: <marlowen@test.invalid>",
                       "rcpt to: <hosts@test.invalid>", "data"};
    QTest::newRow("greeting 554") << QByteArray("greeting") << QByteArray("554 go away")
                                  << Lines{"QUIT"} << false;
    QTest::newRow("greeting not a reply")
        << QByteArray("greeting") << QByteArray("hello there") << Lines{"QUIT"} << false;
    QTest::newRow("helo 501") << QByteArray("helo") << QByteArray("501 bad helo")
                              << all.mid(0, 1) + Lines{"QUIT"} << false;
    QTest::newRow("rset 421") << QByteArray("rset") << QByteArray("421 closing")
                              << all.mid(0, 2) + Lines{"QUIT"} << false;
    QTest::newRow("sender 550") << QByteArray("mail") << QByteArray("550 5.7.1 sender refused")
                                << all.mid(0, 3) + Lines{"QUIT"} << false;
    QTest::newRow("recipient 550") << QByteArray("rcpt") << QByteArray("550 5.1.1 unknown user")
                                   << all.mid(0, 4) + Lines{"QUIT"} << false;
    QTest::newRow("recipient 450") << QByteArray("rcpt") << QByteArray("450 4.2.0 try later")
                                   << all.mid(0, 4) + Lines{"QUIT"} << false;
    QTest::newRow("data 554") << QByteArray("data") << QByteArray("554 5.5.1 no valid recipients")
                              << all + Lines{"QUIT"} << false;
    // A 250 where DATA needs its go-ahead counts as a refusal: no body is sent, and only QUIT
    // follows.
    QTest::newRow("data 250 is not go ahead")
        << QByteArray("data") << QByteArray("250 ok") << all + Lines{"QUIT"} << false;
    // The end key is the reply to the end mark. The body is already on the wire by then, so
    // bodySent is true.
    QTest::newRow("message 552") << QByteArray("end") << QByteArray("552 5.3.4 too big")
                                 << all + Lines{"QUIT"} << true;
    // An empty reply means the peer stays silent at that step, and the 400 ms reply timeout in
    // dialogueRefused ends the dialogue.
    QTest::newRow("greeting never comes")
        << QByteArray("greeting") << QByteArray() << Lines{"QUIT"} << false;
    QTest::newRow("no reply to the recipient")
        << QByteArray("rcpt") << QByteArray() << all.mid(0, 4) + Lines{"QUIT"} << false;
    QTest::newRow("no reply to the end mark")
        << QByteArray("end") << QByteArray() << all + Lines{"QUIT"} << true;
    // After the peer drops the connection no QUIT can be heard, so the list stops at the sender
    // command.
    QTest::newRow("server hangs up after the sender")
        << QByteArray("mail") << QByteArray("drop") << all.mid(0, 3) << false;
}

void tst_Contribute::dialogueRefused()
{
    QFETCH(QByteArray, word);
    QFETCH(QByteArray, reply);
    QFETCH(Lines, commands);
    QFETCH(bool, bodySent);
    ScriptedSmtp peer;
    peer.replies[word] = reply;
    // The hosts text holds a line that reads like a MAIL FROM command. The exact command
    // comparison shows it is never heard as a command. The 400 ms reply timeout keeps the silent
    // rows short.
    QVERIFY(!runDialogue(peer, contributionMessage("site", "host\r\nmail from: <x@y>"), 400));
    QCOMPARE(peer.commands, commands);
    QCOMPARE(!peer.dataLines.isEmpty(), bodySent);
    QVERIFY(!peer.earlyTalk);
    QVERIFY(!peer.pipelined);
    // Polled until the peer has seen the connection close.
    QTRY_VERIFY(peer.closed);
}

void tst_Contribute::dialogueUnreachable()
{
    SmtpDialogue dialogue;
    QSignalSpy done(&dialogue, &SmtpDialogue::finished);
    QSignalSpy up(&dialogue, &SmtpDialogue::connected);
    // unusedPort gives a port with nothing listening, so the connection fails.
    dialogue.start(QStringLiteral("127.0.0.1"), unusedPort(), "a@b", "c@d", "x");
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().first().toBool(), false);
    // connected must never fire when the connection fails.
    QCOMPARE(up.size(), 0);
    QTest::qWait(50);
    // After the event loop has run again there is still exactly one finished emission: the failure
    // is reported once.
    QCOMPARE(done.size(), 1);
}

void tst_Contribute::windowLoads()
{
    // While the window is open it holds the Busy flag, and it releases the flag on close; the flag
    // starts clear.
    QVERIFY(!appState().Busy);
    ShowContributeWindow();
    frmContribute* w = contributeWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Marlowen -- Contribute"));
    QCOMPARE(w->lblInfo->text(),
             QStringLiteral(
                 "This information will be sent and added to the hosts list after evaluation."));
    QCOMPARE(w->lblSite->text(), QStringLiteral("Website you found the host(s):"));
    QCOMPARE(w->lblHosts->text(), QStringLiteral("List the host(s) here:"));
    QCOMPARE(w->cmdSend->text(), QStringLiteral("Send"));
    QCOMPARE(w->size(), QSize(250, 242));
    QCOMPARE(w->txtHosts->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(appState().Busy);
    // Showing it again keeps the one window and what was typed.
    w->txtSite->setText(QStringLiteral("typed"));
    ShowContributeWindow();
    QCOMPARE(contributeWindow(), w);
    QCOMPARE(w->txtSite->text(), QStringLiteral("typed"));
    // Closing the window clears Busy, and after that the accessor no longer returns the window.
    w->close();
    QVERIFY(!appState().Busy);
    QVERIFY(!contributeWindow());
}

void tst_Contribute::validation_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("hosts");
    QTest::addColumn<QString>("message");
    const QString siteMessage =
        QStringLiteral("You must enter the website that you found this advertisement (host).");
    const QString hostsMessage = QStringLiteral("You must add atleast one host.");
    // With both fields empty only the site message appears, so the site is checked first and the
    // check stops there.
    QTest::newRow("both empty: only the site message") << ""
                                                       << "" << siteMessage;
    QTest::newRow("site empty") << ""
                                << "ads.example" << siteMessage;
    QTest::newRow("hosts empty") << "www.example"
                                 << "" << hostsMessage;
}

void tst_Contribute::validation()
{
    QFETCH(QString, site);
    QFETCH(QString, hosts);
    QFETCH(QString, message);
    ShowContributeWindow();
    frmContribute* w = contributeWindow();
    w->txtSite->setText(site);
    w->txtHosts->setPlainText(hosts);
    QTest::mouseClick(w->cmdSend, Qt::LeftButton);
    // Exactly one message box appears per click.
    QCOMPARE(m_env->dialogs.messages.size(), 1);
    QCOMPARE(m_env->dialogs.messages.first().text, message);
    QCOMPARE(m_env->dialogs.messages.first().icon, MsgIcon::Information);
    QCOMPARE(m_env->dialogs.messages.first().title, QStringLiteral("Marlowen"));
    // Nothing is sent and the window stays open.
    QCOMPARE(contributeWindow(), w);
    QVERIFY(w->isVisible());
    // No status was shown, so sending never started.
    QVERIFY(m_statuses.isEmpty());
    // Busy stays set because the window is still open.
    QVERIFY(appState().Busy);
}

void tst_Contribute::sendShowsProgress_data()
{
    QTest::addColumn<QString>("server"); // "ok", "refuse" (recipient refused), "none"
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("holdMs");
    // The last status is held for 2000 ms after success and for 3000 ms after either failure.
    QTest::newRow("accepted") << "ok"
                              << QStringList{"Connecting...", "Connected, sending data...",
                                             "Information sent!"}
                              << 2000;
    QTest::newRow("recipient refused")
        << "refuse"
        << QStringList{"Connecting...", "Connected, sending data...", "Error sending host(s)"}
        << 3000;
    QTest::newRow("server unreachable")
        << "none" << QStringList{"Connecting...", "Error sending host(s)"} << 3000;
}

void tst_Contribute::sendShowsProgress()
{
    QFETCH(QString, server);
    QFETCH(QStringList, statuses);
    QFETCH(int, holdMs);
    ScriptedSmtp peer;
    if (server == QLatin1String("refuse"))
        peer.replies["rcpt"] = "550 5.1.1 unknown user";
    onlineSettings().mailServerHost = "127.0.0.1";
    // For the unreachable row the port points where nothing listens, so the statuses go straight
    // from Connecting to the error.
    onlineSettings().mailPort = server == QLatin1String("none") ? unusedPort() : peer.port();
    onlineSettings().contributionSender = "marlowen@test.invalid";
    onlineSettings().contributionRecipient = "hosts@test.invalid";

    ShowContributeWindow();
    // A QPointer, because the window is deleted after Send; the pointer then turns null, which the
    // end of the test waits for.
    QPointer<frmContribute> w = contributeWindow();
    w->txtSite->setText(QStringLiteral("www.site.example"));
    w->txtHosts->setPlainText(QStringLiteral("ads.one\nads.two\nads.three"));
    QTest::mouseClick(w->cmdSend, Qt::LeftButton);

    // The window is gone at once, yet the tray stays locked until the wait window closes.
    QVERIFY(!contributeWindow());
    QVERIFY(appState().Busy);
    // The statuses are shown in the update window's status label, which is loaded by the click.
    QVERIFY(updateWindowLoaded());
    // Connecting... is recorded before the event loop runs again, so the click itself shows it.
    QCOMPARE(m_statuses.value(0), QStringLiteral("Connecting..."));
    // The whole sequence must match within 10 s, with nothing repeated and nothing extra.
    QTRY_COMPARE_WITH_TIMEOUT(m_statuses, statuses, 10000);
    QCOMPARE(updateWindow().lblStatus->text(), statuses.last());
    QVERIFY(appState().Busy);
    // The last text is held for its time: the hold's timer, not the wall clock.
    auto* hold = qApp->findChild<QTimer*>(QStringLiteral("contributionHold"));
    QVERIFY(hold && hold->isActive());
    QCOMPARE(hold->interval(), holdMs);
    QCOMPARE(hold->timerType(), Qt::PreciseTimer);
    // Busy clears only once the hold has ended and the wait window has closed; the wide margin is
    // for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!appState().Busy, holdMs + 60000);
    QVERIFY(!updateWindowLoaded());
    // Neither outcome shows a message box; an error appears only as a status text.
    QVERIFY(m_env->dialogs.messages.isEmpty());
    QTRY_VERIFY(!w);
    if (server == QLatin1String("ok"))
        QCOMPARE(peer.dataLines.mid(5), Lines({"ads.one", "ads.two", "ads.three"}));
}

QTEST_MAIN(tst_Contribute)
#include "tst_contribute.moc"
