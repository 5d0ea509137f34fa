// The shell window list on a private session bus, with the test agent as browser.
#include "Fakes.h"
#include "browser/BlockPopupWindow.h"
#include "browser/IEEvents.h"
#include "browser/cBrowserEvents.h"
#include "core/AppState.h"
#include "core/Services.h"
#include "core/TrayText.h"
#include "platform/DBusShellWindows.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

using namespace mlw;
using platform::DBusShellWindows;

// Each test gets a new DBusShellWindows exported on the session bus, an IEEvents control hooked to
// the pop-up blocker, and an agent process that registers windows and answers line commands on its
// stdout. init builds them in that order and cleanup takes them down in reverse.
class tst_BrowserDBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsAppearInBrowsers();
    void popupBlocking_data();
    void popupBlocking();
    void silentAgentIsNotAskedAgain();
    void otherEventsTravelBack();
    void agentQuittingRevokesItsWindows();
    void badCalls_data();
    void badCalls();
    void windowLimit();
    void noBus();
    void introspection();

private:
    // Sends a command to the agent and waits for its answer line.
    QString ask(const QString& command, const QString& answer);
    // A call on a second connection of this process (the events are handled
    // here too, so it must not block the event loop).
    QDBusMessage intrude(const QString& member, const QVariantList& args,
                         const QString& interface = QLatin1String(platform::shellbus::Interface));
    qint32 openWindow(qint64 hwnd, const QString& status = QStringLiteral("3"));

    // Made first in init and reset last in cleanup, so everything else is created and destroyed
    // inside it.
    std::unique_ptr<test::TestEnvironment> env;
    // Handed to services().shellWindows; cleanup clears that pointer before resetting this object,
    // so services never keeps a destroyed list.
    std::unique_ptr<DBusShellWindows> shell;
    std::unique_ptr<IEEvents> control;
    std::unique_ptr<QProcess> agent;
    // Every trimmed line the agent has printed since init; ask() scans only the lines added after
    // its command.
    QStringList lines;
    // One tray text per popupBlocked signal, so a test can check both the count and the wording.
    QList<QByteArray> tips;
    // Counts openWindow calls; each call expects the answer "opened <count> ", with the count
    // taken from here.
    int opened = 0;
};

void tst_BrowserDBus::initTestCase()
{
    // Every test needs a session bus, so the run stops here with a hint instead of failing in each
    // test.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void tst_BrowserDBus::init()
{
    env = std::make_unique<test::TestEnvironment>();
    shell = std::make_unique<DBusShellWindows>(QDBusConnection::sessionBus());
    // If export fails, the agent has no object to register with, and every later step would only
    // time out.
    QVERIFY(shell->exported());
    // Set before the control is made and cleared in cleanup before the shell goes away.
    services().shellWindows = shell.get();
    control = std::make_unique<IEEvents>();
    connectPopupBlocker(control.get());
    tips.clear();
    // The tip the program shows at each blocked pop-up.
    connect(&popupSignals(), &PopupSignals::popupBlocked, control.get(),
            [this] { tips.append(TrayText(TipBuilder::PopupBlocker)); });
    lines.clear();
    opened = 0;
    agent = std::make_unique<QProcess>();
    // The agent's stderr goes straight to the test's stderr; only stdout is parsed into lines.
    agent->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(agent.get(), &QProcess::readyReadStandardOutput, this, [this] {
        // canReadLine keeps a half-written line buffered until its newline arrives, so no answer
        // is split across two entries.
        while (agent->canReadLine())
            lines.append(QString::fromUtf8(agent->readLine()).trimmed());
    });
    agent->start(QStringLiteral(MLW_BROWSER_AGENT), {});
    // The agent's first line is its "ready " announcement; commands written before it could be
    // lost, so init waits up to 10 s for it.
    QTRY_VERIFY_WITH_TIMEOUT(!lines.isEmpty(), 10000);
    QVERIFY2(lines.first().startsWith(QLatin1String("ready ")), qPrintable(lines.first()));
}

void tst_BrowserDBus::cleanup()
{
    // agentQuittingRevokesItsWindows lets the agent exit on its own, so it is killed only while it
    // still runs.
    if (agent->state() != QProcess::NotRunning) {
        agent->kill();
        agent->waitForFinished();
    }
    // The agent goes before the shell, so its windows are dropped while the list still exists.
    agent.reset();
    control.reset();
    services().shellWindows = nullptr;
    shell.reset();
    env.reset();
}

// Writes one command line and waits up to 10 s for a line starting with `answer` or with "error ".
// It returns that line, or an empty string (with a warning) when neither came, so the caller's
// QCOMPARE fails instead of hanging. Example: ask("title 1 Hello there", "title 1") returns "title
// 1".
QString tst_BrowserDBus::ask(const QString& command, const QString& answer)
{
    // Taken before writing, so an older line with the same prefix can't be mistaken for this
    // answer.
    const int from = lines.size();
    agent->write((command + QLatin1Char('\n')).toUtf8());
    auto found = [&] {
        for (int i = from; i < lines.size(); ++i) {
            // An error line also ends the wait, so a refused command doesn't cost the whole
            // timeout.
            if (lines.at(i).startsWith(answer) || lines.at(i).startsWith(QLatin1String("error ")))
                return lines.at(i);
        }
        return QString();
    };
    // qWaitFor runs the event loop, which delivers the agent's output and also lets the shell
    // object in this process serve the agent's D-Bus calls.
    if (!QTest::qWaitFor([&] { return !found().isEmpty(); }, 10000))
        qWarning("no answer to %s", qPrintable(command));
    return found();
}

qint32 tst_BrowserDBus::openWindow(qint64 hwnd, const QString& status)
{
    // The agent answers "opened <n> <cookie>". The pre-incremented counter makes n match this
    // call, and the third word is returned as the window's cookie. Example: badCalls' first call
    // gets cookie 1. No answer gives an empty line, which toInt turns into 0.
    const QString line = ask(QStringLiteral("open %1 %2").arg(hwnd).arg(status),
                             QStringLiteral("opened %1 ").arg(++opened));
    return line.section(QLatin1Char(' '), 2, 2).toInt();
}

QDBusMessage tst_BrowserDBus::intrude(const QString& member, const QVariantList& args,
                                      const QString& interface)
{
    // A named connection is a second sender on the bus, distinct from the agent. Qt hands back the
    // existing connection for the same name, so every call comes from one sender until windowLimit
    // disconnects it.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
    QDBusMessage m = QDBusMessage::createMethodCall(QLatin1String(platform::shellbus::ServiceName),
                                                    QLatin1String(platform::shellbus::ObjectPath),
                                                    interface, member);
    m.setArguments(args);
    // BlockWithGui keeps the event loop running while waiting, because the shell that must answer
    // lives in this process; the wait gives up after 5000 ms.
    return bus.call(m, QDBus::BlockWithGui, 5000);
}

static QVariant dv(const QVariant& v)
{
    // Wrapping in QDBusVariant marshals the value as a D-Bus variant instead of its own type.
    return QVariant::fromValue(QDBusVariant(v));
}

void tst_BrowserDBus::windowsAppearInBrowsers()
{
    // This window is registered before watching starts, so enabling must pick it up without a
    // BrowserCreated signal.
    openWindow(100);
    control->setEnabled(true);
    QCOMPARE(control->Browsers().Count(), qint16(1));
    QSignalSpy created(control.get(), &IEEvents::BrowserCreated);
    openWindow(200);
    // The second registration reaches the control through the event loop, hence the retrying
    // compare.
    QTRY_COMPARE(created.size(), 1);
    // One sink per window, keyed by its handle, in registration order.
    QCOMPARE(control->watcher()->sinkKeys(), (QStringList{"_100_", "_200_"}));
    QList<qint64> handles;
    for (const BrowserPtr& b : control->Browsers()) {
        qint64 h = 0;
        QVERIFY(b->HWND(h));
        handles.append(h);
    }
    QCOMPARE(handles, (QList<qint64>{100, 200}));
}

void tst_BrowserDBus::popupBlocking_data()
{
    // status is what the agent answers when asked about its window. "fail" and "hang" leave the
    // blocker without an answer, and those rows expect the window to open.
    QTest::addColumn<bool>("protection");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("on, supported and not enabled") << true << "1" << true;
    QTest::newRow("off") << false << "1" << false;
    QTest::newRow("on, supported and enabled") << true << "3" << false;
    QTest::newRow("on, status query fails") << true << "fail" << false;
    QTest::newRow("on, status query unanswered") << true << "hang" << false;
}

void tst_BrowserDBus::popupBlocking()
{
    QFETCH(bool, protection);
    QFETCH(QString, status);
    QFETCH(bool, blocked);
    appState().UseServer = 1;
    appState().PopupBlockingActive = protection;
    // With protection off the control does not watch, so no browser appears and the agent is never
    // queried.
    control->setEnabled(protection);
    openWindow(300, status);
    QTRY_COMPARE(control->Browsers().Count(), qint16(protection ? 1 : 0));

    // The agent raises NewWindow2 for window 1 and prints the cancel flag and ppDisp it got back
    // over the bus.
    const QString line = ask(QStringLiteral("newwindow 1"), QStringLiteral("newwindow 1 "));
    QCOMPARE(line, QStringLiteral("newwindow 1 cancel=%1 ppDisp=popup").arg(int(blocked)));
    QCOMPARE(appState().PopCount, blocked ? 1 : 0);
    if (blocked) {
        QCOMPARE(tips.size(), 1);
        // The tip's last line carries the running count of blocked pop-ups.
        QVERIFY(tips.last().endsWith("\r\nPopUps blocked: 1"));
    } else {
        QVERIFY(tips.isEmpty());
    }
    // The agent logs each status query as "queried 1 2"; it appears exactly when the control is
    // watching.
    QCOMPARE(lines.contains(QStringLiteral("queried 1 2")), protection);
}

void tst_BrowserDBus::silentAgentIsNotAskedAgain()
{
    appState().PopupBlockingActive = true;
    control->setEnabled(true);
    // "hang" leaves the first status query unanswered, so the blocker lets the window open.
    openWindow(300, QStringLiteral("hang"));
    QTRY_COMPARE(control->Browsers().Count(), qint16(1));
    QCOMPARE(ask(QStringLiteral("newwindow 1"), QStringLiteral("newwindow 1 ")),
             QStringLiteral("newwindow 1 cancel=0 ppDisp=popup"));
    QCOMPARE(lines.count(QStringLiteral("queried 1 2")), 1);
    // The agent now answers, but is left alone for a while: its windows open.
    ask(QStringLiteral("status 1 1"), QStringLiteral("status 1"));
    QCOMPARE(ask(QStringLiteral("newwindow 1"), QStringLiteral("newwindow 1 ")),
             QStringLiteral("newwindow 1 cancel=0 ppDisp=popup"));
    QCOMPARE(lines.count(QStringLiteral("queried 1 2")), 1);
    QCOMPARE(appState().PopCount, 0);
}

void tst_BrowserDBus::otherEventsTravelBack()
{
    control->setEnabled(true);
    openWindow(400);
    QTRY_COMPARE(control->Browsers().Count(), qint16(1));
    QStringList titles;
    connect(control.get(), &IEEvents::TitleChange, this,
            [&](const BrowserPtr&, const QString& text) { titles.append(text); });
    connect(control.get(), &IEEvents::BrowserNavigating, this,
            [&](const BrowserPtr&, const QVariant& pDisp, QVariant& URL, QVariant&, QVariant&,
                QVariant&, QVariant&, bool& Cancel) {
                // The agent sends "frame" as pDisp for its navigation events.
                QCOMPARE(pDisp.toString(), QStringLiteral("frame"));
                if (URL.toString().contains(QLatin1String("ads"))) {
                    // Both by-reference arguments are changed here, and the agent prints the
                    // values it got back, so its answer shows they crossed the bus.
                    URL = QStringLiteral("about:blank");
                    Cancel = true;
                }
            });
    QCOMPARE(ask(QStringLiteral("title 1 Hello there"), QStringLiteral("title 1")),
             QStringLiteral("title 1"));
    QCOMPARE(titles, QStringList{"Hello there"});
    QCOMPARE(ask(QStringLiteral("navigate 1 http://ads.example/"), QStringLiteral("navigate 1")),
             QStringLiteral("navigate 1 cancel=1 url=about:blank"));
    QCOMPARE(ask(QStringLiteral("navigate 1 http://news.example/"), QStringLiteral("navigate 1")),
             QStringLiteral("navigate 1 cancel=0 url=http://news.example/"));
}

void tst_BrowserDBus::agentQuittingRevokesItsWindows()
{
    control->setEnabled(true);
    openWindow(1);
    openWindow(2);
    QTRY_COMPARE(control->Browsers().Count(), qint16(2));
    // Kept past the window's end to check that calls on a revoked browser fail instead of reaching
    // the agent.
    const BrowserPtr first = control->Browsers().Item(1);
    QSignalSpy destroyed(control.get(), &IEEvents::BrowserDestroyed);
    agent->write("quit\n");
    // The agent must exit and the bus must report it gone before both windows are dropped, hence
    // the longer timeout.
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.size(), 2, 10000);
    QCOMPARE(control->Browsers().Count(), qint16(0));
    QVERIFY(shell->windows().isEmpty());
    // A window that is gone no longer answers.
    qint64 h = 0;
    quint32 flags = 0;
    QVERIFY(!first->HWND(h));
    QVERIFY(!first->QueryStatusWB(platform::OLECMDID_NEW, flags));
}

// Each row is sent from the second connection, not the agent. The rows cover a cookie nobody owns,
// a cookie that belongs to the agent (so ownership by sender is checked), and arguments of the
// wrong type or number, including a 64-bit value where openWindow's 32-bit cookie belongs.
void tst_BrowserDBus::badCalls_data()
{
    // The agent's window has cookie 1 (the first registration of the object).
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("error");
    const QString unknownWindow = QStringLiteral("org.marlowen.ShellWindows1.Error.UnknownWindow");
    const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    QTest::newRow("event of an unknown window")
        << "NewWindow2" << QVariantList{9999, dv(QString()), false} << unknownWindow;
    QTest::newRow("event of another agent's window")
        << "NewWindow2" << QVariantList{1, dv(QString()), false} << unknownWindow;
    QTest::newRow("revoking another agent's window")
        << "RevokeWindow" << QVariantList{1} << unknownWindow;
    QTest::newRow("wrong arguments")
        << "NewWindow2" << QVariantList{QStringLiteral("1")} << invalidArgs;
    QTest::newRow("register with a text handle")
        << "RegisterWindow" << QVariantList{QStringLiteral("1234")} << invalidArgs;
    QTest::newRow("revoke with a wrong type")
        << "RevokeWindow" << QVariantList{qint64(1)} << invalidArgs;
    QTest::newRow("unknown method")
        << "Explode" << QVariantList{} << "org.freedesktop.DBus.Error.UnknownMethod";
}

void tst_BrowserDBus::badCalls()
{
    QFETCH(QString, member);
    QFETCH(QVariantList, args);
    QFETCH(QString, error);
    control->setEnabled(true);
    // Status "1" makes the agent's later pop-up blocked once blocking is on, proving the window
    // still works after the bad call.
    QCOMPARE(openWindow(10, QStringLiteral("1")), 1);
    QTRY_COMPARE(control->Browsers().Count(), qint16(1));
    int newWindows = 0;
    connect(control.get(), &IEEvents::NewWindow, this,
            [&](const BrowserPtr&, QVariant&, bool&) { ++newWindows; });

    const QDBusMessage reply = intrude(member, args);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), error);
    QCOMPARE(newWindows, 0);
    // A refused call must neither raise an event nor add or drop a window.
    QCOMPARE(shell->windows().size(), 1);
    // The agent's window is still served.
    appState().PopupBlockingActive = true;
    QCOMPARE(ask(QStringLiteral("newwindow 1"), QStringLiteral("newwindow 1 ")),
             QStringLiteral("newwindow 1 cancel=1 ppDisp=popup"));
    QCOMPARE(newWindows, 1);
}

// The limit applies per sender. The second connection fills its quota and is refused beyond it,
// while the agent still registers, and dropping that connection removes exactly its windows.
void tst_BrowserDBus::windowLimit()
{
    // Variants that hold containers are refused as well.
    const QDBusMessage first = intrude(QStringLiteral("RegisterWindow"), {qint64(7)});
    QCOMPARE(first.type(), QDBusMessage::ReplyMessage);
    // The reply's first argument is the new window's cookie, used below to address that window.
    const qint32 cookie = first.arguments().at(0).toInt();
    QVariantMap map{{QStringLiteral("a"), 1}};
    const QDBusMessage nested =
        intrude(QStringLiteral("NewWindow2"), {cookie, dv(QVariant::fromValue(map)), false});
    QCOMPARE(nested.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));

    // Starts at 1 because handle 7 was already registered, so after the loop this sender holds
    // exactly MaxWindowsPerAgent windows.
    for (int i = 1; i < platform::shellbus::MaxWindowsPerAgent; ++i)
        QCOMPARE(intrude(QStringLiteral("RegisterWindow"), {qint64(i)}).type(),
                 QDBusMessage::ReplyMessage);
    const QDBusMessage over = intrude(QStringLiteral("RegisterWindow"), {qint64(0)});
    QCOMPARE(over.errorName(), QStringLiteral("org.marlowen.ShellWindows1.Error.LimitExceeded"));
    QCOMPARE(shell->windows().size(), platform::shellbus::MaxWindowsPerAgent);
    // Another agent still gets its window in.
    openWindow(1);
    // The agent's window is counted on top of the full quota, which shows the limit is not global.
    QCOMPARE(shell->windows().size(), platform::shellbus::MaxWindowsPerAgent + 1);
    // Disconnecting also means a later intrude() call opens a new connection with a new sender.
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
    QTRY_COMPARE_WITH_TIMEOUT(shell->windows().size(), 1, 10000);
}

void tst_BrowserDBus::noBus()
{
    // Without a session bus the list stays empty and watching still works.
    QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/mlw-no-bus"), QStringLiteral("nobus"));
    QVERIFY(!none.isConnected());
    DBusShellWindows offline(none);
    QVERIFY(!offline.exported());
    QVERIFY(offline.windows().isEmpty());
    services().shellWindows = &offline;
    IEEvents c;
    c.setEnabled(true);
    QVERIFY(c.Enabled());
    QCOMPARE(c.Browsers().Count(), qint16(0));
    // offline is a local, so the pointer is put back before it is destroyed at the end of this
    // function.
    services().shellWindows = shell.get();
}

void tst_BrowserDBus::introspection()
{
    const QDBusMessage reply = intrude(QStringLiteral("Introspect"), {},
                                       QStringLiteral("org.freedesktop.DBus.Introspectable"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QString xml = reply.arguments().value(0).toString();
    QVERIFY(xml.contains(QLatin1String("<interface name=\"org.marlowen.ShellWindows1\">")));
    QVERIFY(xml.contains(QLatin1String("<method name=\"NewWindow2\">")));
    // Served from the interface file, as it stands.
    QCOMPARE(xml, platform::shellbus::introspectionDocument(
                      QLatin1String("org.marlowen.ShellWindows1")));
}

QTEST_MAIN(tst_BrowserDBus)
#include "tst_browser_dbus.moc"
