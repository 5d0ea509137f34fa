/*
 * Runs the whole contribution, from window to mailbox, against a PostfixInstance on loopback.
 * contribute points the online settings at the instance, fills in the form and waits for Busy to
 * clear. The tests then read the delivered Maildir message or the server log. The delivery test
 * repeats under default, strict and postscreen settings. The refusal test checks that a rejected
 * recipient yields the error status, no mail and a QUIT. Without a usable Postfix the whole case
 * is skipped.
 */
#include "Fakes.h"
#include "LocalServers.h"
#include "core/AppState.h"

#include "online/OnlineSettings.h"
#include "online/WaitWindow.h"
#include "online/frmContribute.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace mlw;
using namespace mlw::test;

// The contribution delivered by a real Postfix on loopback, in its default and its
// stricter settings, and refused by it.
class tst_Postfix : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void delivers_data();
    void delivers();
    void refused_data();
    void refused();

private:
    // Fills in the window and presses Send; returns the last status text.
    QString contribute(quint16 port, const QByteArray& recipient, const QString& site,
                       const QString& hosts);

    // A fresh environment for each test; its dialogs field records the message boxes shown.
    std::unique_ptr<TestEnvironment> m_env;
    // Status texts in the order shown; contribute returns the last one.
    QStringList m_statuses;
    std::unique_ptr<QObject> m_watch; // holds the connection to the wait window's signals
};

namespace
{
using Lines = QList<QByteArray>;

// Header and body lines of a delivered message (Maildir files end lines with LF).
void splitMessage(const QByteArray& mail, Lines& header, Lines& body)
{
    // The first blank line ends the header, and the body starts two bytes later, after both line
    // feeds.
    const qsizetype gap = mail.indexOf("\n\n");
    header = mail.left(gap).split('\n');
    body = mail.mid(gap + 2).split('\n');
    // A message ending in LF leaves an empty last element after the split. It is dropped so the
    // body compares line for line.
    if (!body.isEmpty() && body.last().isEmpty())
        body.removeLast();
}
} // namespace

void tst_Postfix::initTestCase()
{
    // An empty reason means Postfix can run here; otherwise every test is skipped with that
    // reason.
    const QString reason = PostfixInstance::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void tst_Postfix::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_statuses.clear();
    m_watch = std::make_unique<QObject>();
    connect(&waitSignals(), &WaitSignals::statusShown, m_watch.get(),
            [this](const QString& text) { m_statuses << text; });
}

void tst_Postfix::cleanup()
{
    m_watch.reset();
    closeWaitWindow();
    resetOnlineSettings();
    m_env.reset();
}

QString tst_Postfix::contribute(quint16 port, const QByteArray& recipient, const QString& site,
                                const QString& hosts)
{
    OnlineSettings& settings = onlineSettings();
    settings.mailServerHost = "127.0.0.1";
    settings.mailPort = port;
    settings.contributionSender = "marlowen@sender.invalid";
    settings.contributionRecipient = recipient;
    ShowContributeWindow();
    frmContribute* w = contributeWindow();
    w->txtSite->setText(site);
    w->txtHosts->setPlainText(hosts);
    QTest::mouseClick(w->cmdSend, Qt::LeftButton);
    // Waits up to 30 s for the hold to end. A run that never settles returns the text still busy,
    // so the comparison fails with a readable value.
    if (!QTest::qWaitFor([] { return !appState().Busy; }, 30000))
        return QStringLiteral("still busy");
    // value gives an empty string when no status was recorded, instead of failing on an empty
    // list.
    return m_statuses.value(m_statuses.size() - 1);
}

void tst_Postfix::delivers_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::newRow("default settings") << QStringList{};
    QTest::newRow("strict settings")
        << QStringList{"smtpd_forbid_unauth_pipelining = yes",
                       "strict_rfc821_envelopes = yes",
                       "smtpd_helo_required = yes",
                       "smtpd_forbid_bare_newline = yes",
                       "smtpd_helo_restrictions = reject_invalid_helo_hostname",
                       "smtpd_sender_restrictions = reject_non_fqdn_sender"};
    // postscreen sends a "220-" greeting and drops clients that talk before its end.
    QTest::newRow("postscreen against early talkers") << QStringList{
        "postscreen = 1", "postscreen_access_list =", "postscreen_greet_action = enforce",
        "postscreen_greet_wait = 1s",
        "postscreen_cache_map = btree:$data_directory/postscreen_cache"};
}

void tst_Postfix::delivers()
{
    QFETCH(QStringList, settings);
    PostfixInstance postfix(settings);
    QVERIFY(postfix.running());

    // A lone "." line and a line starting with "." must arrive as text, not end the mail.
    const QString hosts = QStringLiteral("ads.one.example\n.\n.hidden.example\r\nads.two.example");
    QCOMPARE(
        contribute(postfix.port(), "hosts@test.invalid", QStringLiteral("www.site.example"), hosts),
        QStringLiteral("Information sent!"));
    QCOMPARE(m_statuses.first(), QStringLiteral("Connecting..."));

    const QList<QByteArray> mails = postfix.delivered(1);
    QVERIFY2(mails.size() == 1, postfix.log().constData());
    // Nothing more arrives afterwards (no second message smuggled in).
    QCOMPARE(postfix.delivered(2, 1500).size(), 1);
    Lines header, body;
    splitMessage(mails.first(), header, body);
    // The header must carry the Subject line and Postfix's Return-Path with the configured sender.
    QVERIFY(header.contains("Subject: Marlowen (1.31) host"));
    QVERIFY(header.contains("Return-Path: <marlowen@sender.invalid>"));
    // Postfix has undone the dot-stuffing. The CRLF after .hidden.example arrives as the same LF
    // line end as the others, or that line would not match.
    QCOMPARE(body, Lines({"-- website --", "www.site.example", "-- hosts --", "ads.one.example",
                          ".", ".hidden.example", "ads.two.example"}));
    // Even under default settings, Postfix must not log commands sent ahead of their replies.
    QVERIFY(!postfix.log().contains("improper command pipelining"));
}

void tst_Postfix::refused_data()
{
    QTest::addColumn<QByteArray>("recipient");
    QTest::addColumn<QByteArray>("reply");
    // Each row pairs a refused recipient with the text Postfix logs when it refuses it: an unknown
    // user, or relaying denied.
    QTest::newRow("unknown user") << QByteArray("nobody@test.invalid")
                                  << QByteArray("User unknown in virtual mailbox table");
    QTest::newRow("relaying refused")
        << QByteArray("someone@elsewhere.invalid") << QByteArray("Relay access denied");
}

void tst_Postfix::refused()
{
    QFETCH(QByteArray, recipient);
    QFETCH(QByteArray, reply);
    PostfixInstance postfix;
    QVERIFY(postfix.running());
    QCOMPARE(contribute(postfix.port(), recipient, QStringLiteral("www.site.example"),
                        QStringLiteral("ads.example")),
             QStringLiteral("Error sending host(s)"));
    // Waits 1.5 s for a message and expects none.
    QCOMPARE(postfix.delivered(1, 1500).size(), 0);
    // Polled, since the log may be written after the client has finished.
    QTRY_VERIFY_WITH_TIMEOUT(postfix.log().contains(reply), 5000);
    // The dialogue ends politely: QUIT, not a dropped connection.
    QTRY_VERIFY_WITH_TIMEOUT(postfix.log().contains("quit=1"), 5000);
}

QTEST_MAIN(tst_Postfix)
#include "tst_postfix.moc"
