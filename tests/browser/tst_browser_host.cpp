// The browser extension's native host between a browser (this test, speaking
// native messaging on the host's stdin/stdout) and the program's shell window
// list with its pop-up blocker, on a private session bus.
#include "Fakes.h"
#include "NativeMessaging.h"
#include "browser/BlockPopupWindow.h"
#include "browser/IEEvents.h"
#include "core/AppState.h"
#include "core/Services.h"
#include "platform/DBusShellWindows.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QProcess>
#include <QtTest>

using namespace mlw;
using agent::NativeMessaging;
using platform::DBusShellWindows;

// Each test starts the program's side (shell list, control, blocking on) and a host process that
// talks native messaging on stdin/stdout. Every message is a 4-byte length followed by JSON, and
// answers are parsed into `answers` as they arrive.
class tst_BrowserHost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void framing_data();
    void framing();
    void newWindows_data();
    void newWindows();
    void tabsRegisterLazilyAndCloseWithTheTab();
    void tabsStayUnderTheLimit();
    void programAbsentOrRestarted();
    void endOfInputLeavesTheBus();

private:
    // Kept apart from init so programAbsentOrRestarted can bring up a new program mid-test; it
    // leaves blocking active and the control enabled.
    void startProgram();
    void send(const QJsonObject& message);
    // Asks about a new window of `tab` and returns the answer's cancel flag.
    bool ask(qint64 tab, bool popup);

    std::unique_ptr<test::TestEnvironment> env;
    std::unique_ptr<DBusShellWindows> shell;
    std::unique_ptr<IEEvents> control;
    std::unique_ptr<QProcess> host;
    // Bytes read but not yet parsed; unframe removes whole messages and leaves a partial one for
    // the next read.
    QByteArray output;
    QList<QJsonObject> answers;
    // Not reset in init, so ids keep rising across tests; ask() only needs them to be unique.
    int nextId = 0;
};

void tst_BrowserHost::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void tst_BrowserHost::startProgram()
{
    shell = std::make_unique<DBusShellWindows>(QDBusConnection::sessionBus());
    QVERIFY(shell->exported());
    services().shellWindows = shell.get();
    control = std::make_unique<IEEvents>();
    connectPopupBlocker(control.get());
    appState().PopupBlockingActive = true;
    control->setEnabled(true);
}

void tst_BrowserHost::init()
{
    env = std::make_unique<test::TestEnvironment>();
    answers.clear();
    output.clear();
    startProgram();
    host = std::make_unique<QProcess>();
    host->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(host.get(), &QProcess::readyReadStandardOutput, this, [this] {
        output += host->readAllStandardOutput();
        // A false result means the stream broke (see the "over the limit" framing row), and the
        // failure is recorded at once.
        QVERIFY(NativeMessaging::unframe(output, answers));
    });
    // The argument has the form of an extension origin, which browsers pass to a native host.
    host->start(QStringLiteral(MLW_BROWSER_HOST), {QStringLiteral("chrome-extension://test/")});
    QVERIFY(host->waitForStarted());
}

void tst_BrowserHost::cleanup()
{
    if (host->state() != QProcess::NotRunning) {
        host->kill();
        host->waitForFinished();
    }
    host.reset();
    control.reset();
    services().shellWindows = nullptr;
    shell.reset();
    env.reset();
}

void tst_BrowserHost::send(const QJsonObject& message)
{
    host->write(NativeMessaging::frame(message));
}

bool tst_BrowserHost::ask(qint64 tab, bool popup)
{
    // A fresh id lets the answer be told apart from earlier ones and from reports that carry no
    // id.
    const int id = ++nextId;
    send({{"type", "newwindow"}, {"id", id}, {"tab", tab}, {"popup", popup}, {"url", "http://x/"}});
    auto answer = [&] {
        for (const QJsonObject& a : std::as_const(answers)) {
            if (a.value("id").toInt() == id)
                return a;
        }
        return QJsonObject();
    };
    if (!QTest::qWaitFor([&] { return !answer().isEmpty(); }, 10000))
        qWarning("no answer for tab %lld", tab);
    // When no answer came, the empty object has no "cancel" and toBool gives false.
    return answer().value("cancel").toBool();
}

void tst_BrowserHost::framing_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("intact");
    auto framed = [](const QByteArray& json) {
        const quint32 length = quint32(json.size());
        // The length is copied in this machine's byte order, as native messaging uses, followed by
        // the JSON bytes.
        return QByteArray(reinterpret_cast<const char*>(&length), 4) + json;
    };
    const QByteArray one = framed("{\"a\":1}");
    // Ties frame() to the hand-built layout, so the rows below test unframe against the real
    // format.
    QCOMPARE(NativeMessaging::frame({{"a", 1}}), one);
    QTest::newRow("one") << one << 1 << 0 << true;
    // Two whole messages are parsed; the 5 bytes of the third (its length and one JSON byte) stay
    // in the stream.
    QTest::newRow("two and a half") << one + one + one.left(5) << 2 << 5 << true;
    // Three bytes are less than the 4-byte length, so nothing is parsed and all three stay.
    QTest::newRow("a length only") << one.left(3) << 0 << 3 << true;
    QTest::newRow("not an object is skipped")
        << framed("[1]") + framed("nonsense") + one << 1 << 0 << true;
    // A length one past the limit makes unframe return false. The message before it is still
    // delivered, and the 4-byte header plus "{}" (6 bytes) stay.
    const quint32 huge = NativeMessaging::MaxMessage + 1;
    QTest::newRow("over the limit")
        << one + QByteArray(reinterpret_cast<const char*>(&huge), 4) + "{}" << 1 << 6 << false;
}

void tst_BrowserHost::framing()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, messages);
    QFETCH(int, left);
    QFETCH(bool, intact);
    QList<QJsonObject> got;
    QCOMPARE(NativeMessaging::unframe(stream, got), intact);
    QCOMPARE(got.size(), messages);
    QCOMPARE(stream.size(), left);
}

void tst_BrowserHost::newWindows_data()
{
    QTest::addColumn<bool>("blocking");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("pop-up, blocking on") << true << true << true;
    QTest::newRow("asked for, blocking on") << true << false << false;
    QTest::newRow("pop-up, blocking off") << false << true << false;
}

void tst_BrowserHost::newWindows()
{
    QFETCH(bool, blocking);
    QFETCH(bool, popup);
    QFETCH(bool, cancel);
    appState().PopupBlockingActive = blocking;
    QCOMPARE(ask(7, popup), cancel);
    // PopCount rises by one for each blocked window, so it is 1 exactly when this window was
    // cancelled.
    QCOMPARE(appState().PopCount, cancel ? 1 : 0);
    // The status holds for the one window only: the next asked-for window opens.
    QCOMPARE(ask(7, false), false);
    // A report without an id (a window already open) gets no answer.
    const int before = answers.size();
    // Without an id this is only a report: the host sends nothing back, so the ask below adds
    // exactly one answer.
    send({{"type", "newwindow"}, {"tab", 7}, {"popup", false}});
    QCOMPARE(ask(7, false), false);
    QCOMPARE(answers.size(), before + 1);
}

void tst_BrowserHost::tabsRegisterLazilyAndCloseWithTheTab()
{
    // A tab is registered on the bus only when its first new window is asked about, so before that
    // the list stays empty.
    send({{"type", "closed"}, {"tab", 1}}); // never registered: nothing to do
    send({{"type", "nonsense"}, {"tab", 1}});
    QTest::qWait(100);
    QCOMPARE(shell->windows().size(), 0);
    QVERIFY(ask(1, true));
    QVERIFY(ask(2, true));
    QCOMPARE(shell->windows().size(), 2);
    QVERIFY(ask(1, true)); // registered once
    QCOMPARE(shell->windows().size(), 2);
    send({{"type", "closed"}, {"tab", 1}});
    QTRY_COMPARE(shell->windows().size(), 1);
    // All three asks were blocked pop-ups, so three count.
    QCOMPARE(appState().PopCount, 3);
}

void tst_BrowserHost::tabsStayUnderTheLimit()
{
    // Four tabs more than one sender may register, so the host has to give up older registrations.
    constexpr int tabs = platform::shellbus::MaxWindowsPerAgent + 4;
    for (int tab = 1; tab <= tabs; ++tab)
        QVERIFY2(ask(tab, true), qPrintable(QString::number(tab)));
    QCOMPARE(shell->windows().size(), platform::shellbus::MaxWindowsPerAgent);
    // The tabs used longest ago made room; tab 1 comes back in its turn.
    QVERIFY(ask(1, true));
    // Every ask was blocked, including tab 1's return after it had been dropped.
    QCOMPARE(appState().PopCount, tabs + 1);
}

void tst_BrowserHost::programAbsentOrRestarted()
{
    QVERIFY(ask(5, true));
    control.reset();
    services().shellWindows = nullptr;
    shell.reset();
    // No program: every window opens.
    QCOMPARE(ask(5, true), false);
    QCOMPARE(ask(6, true), false);
    // A new program knows none of the old cookies: the tab registers again.
    startProgram();
    QVERIFY(ask(5, true));
    QCOMPARE(shell->windows().size(), 1);
}

void tst_BrowserHost::endOfInputLeavesTheBus()
{
    QVERIFY(ask(3, true));
    QCOMPARE(shell->windows().size(), 1);
    // Closing stdin is the end of input for the host; it exits with code 0, and its registration
    // leaves the list.
    host->closeWriteChannel();
    QVERIFY(host->waitForFinished(10000));
    QCOMPARE(host->exitCode(), 0);
    QTRY_COMPARE(shell->windows().size(), 0);
}

QTEST_MAIN(tst_BrowserHost)
#include "tst_browser_host.moc"
