/*
 * Tests the IEEvents control, which watches the browser windows listed by a shell-windows service;
 * here each test installs a FakeShellWindows in services() and opens fake browsers with given
 * handles. Enabling the control builds its browser list and a cBrowserEvents watcher keyed by
 * window handle, and registering or revoking windows in the fake shell drives later rebuilds and
 * the BrowserCreated and BrowserDestroyed events. The tests check that each browser event reaches
 * the control's signals with by-reference arguments written back, that connectPopupBlocker cancels
 * NewWindow only for one status value and counts it once, and that a listener may disable, refresh
 * or destroy the control from inside an event.
 */
#include "FakeShellWindows.h"
#include "Fakes.h"
#include "browser/BlockPopupWindow.h"
#include "browser/IEEvents.h"
#include "browser/cBrowserEvents.h"
#include "core/AppState.h"
#include "core/Pause.h"
#include "core/Services.h"
#include "core/TrayText.h"
#include "platform/LinuxPlatform.h"

#include <QTimer>
#include <QtTest>

using namespace mlw;
using test::FakeBrowser;

class tst_Browser : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noWindow_data();
    void noWindow();
    void noSessionBus();
    void sinkKeys_data();
    void sinkKeys();
    void sameHandleBothWatched();
    void registeredKnownHandle();
    void registeredNewHandle();
    void revoked();
    void enabledTwice();
    void disableThenEnable();
    void refreshStartsWatching();
    void eventsForwardedByReference();
    void blockPopupWindow_data();
    void blockPopupWindow();
    void eventsDuringPause();
    void browserArgumentIsTheEventsOwn();
    void changesInsideAnEvent_data();
    void changesInsideAnEvent();

private:
    // Opens a fake browser window in the shell with the given handle.
    std::shared_ptr<FakeBrowser> open(qint64 hwnd) { return shell->open(hwnd); }
    // NewWindow events the control raised, by browser.
    QList<platform::IWebBrowser2*> newWindows;
    QList<QByteArray> tips;

    std::unique_ptr<test::TestEnvironment> env;
    std::unique_ptr<test::FakeShellWindows> shell;
    std::unique_ptr<IEEvents> control;
};

// Each test gets a fresh environment, shell and control. The shell is installed in services()
// before the control exists, so the control sees it from its first enable.
void tst_Browser::init()
{
    env = std::make_unique<test::TestEnvironment>();
    shell = std::make_unique<test::FakeShellWindows>();
    services().shellWindows = shell.get();
    control = std::make_unique<IEEvents>();
    newWindows.clear();
    tips.clear();
    // Records the raw browser of every NewWindow the control raises, so tests can check which
    // window an event came from and in what order.
    connect(control.get(), &IEEvents::NewWindow, this,
            [this](const BrowserPtr& b, QVariant&, bool&) { newWindows.append(b.get()); });
    // The tip the program shows at each blocked pop-up.
    connect(&popupSignals(), &PopupSignals::popupBlocked, control.get(),
            [this] { tips.append(TrayText(TipBuilder::PopupBlocker)); });
}

// The control goes before the shell it watches, and the environment last.
void tst_Browser::cleanup()
{
    control.reset();
    shell.reset();
    env.reset();
}

void tst_Browser::noWindow_data()
{
    QTest::addColumn<bool>("service");
    QTest::newRow("empty shell list") << true;
    QTest::newRow("no shell service") << false;
}

// Both rows give an enabled control with no browsers; Item(1) then returns null and sets ok to
// false.
void tst_Browser::noWindow()
{
    QFETCH(bool, service);
    // With no shell service at all, enabling still succeeds.
    if (!service)
        services().shellWindows = nullptr;
    control->setEnabled(true);
    QVERIFY(control->Enabled());
    QCOMPARE(control->Browsers().Count(), qint16(0));
    QVERIFY(control->watcher()->sinkKeys().isEmpty());
    bool ok = true;
    QVERIFY(!control->Browsers().Item(1, &ok));
    QVERIFY(!ok);
}

// makeShellWindows pointed at an unreachable bus gives an empty window list instead of failing,
// and the control built on it enables with no browsers.
void tst_Browser::noSessionBus()
{
    // The program's own service, on a machine without a session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mlw-no-bus");
    const auto service = platform::makeShellWindows();
    QVERIFY(service->windows().isEmpty());
    services().shellWindows = service.get();
    control->setEnabled(true);
    QVERIFY(control->Enabled());
    QCOMPARE(control->Browsers().Count(), qint16(0));
    control->setEnabled(false);
}

// The rows show the key rule: "_<handle>_" for the first watched window with a handle, then
// "_<handle>_<k>" for the k-th repeat of that same handle. Interleaved 5, 1234, 5 gives _5_,
// _1234_, _5_1, so the suffix counts repeats of one handle, not list positions. Unreachable
// entries and windows whose handle cannot be read give neither a key nor a browser.
void tst_Browser::sinkKeys_data()
{
    // Items: a handle; "x" an entry that cannot be reached; "!n" a window whose
    // handle cannot be read.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("two equal handles")
        << QStringList{"1234", "1234"} << QStringList{"_1234_", "_1234_1"};
    QTest::newRow("three equal handles")
        << QStringList{"7", "7", "7"} << QStringList{"_7_", "_7_1", "_7_2"};
    QTest::newRow("interleaved") << QStringList{"5", "1234", "5"}
                                 << QStringList{"_5_", "_1234_", "_5_1"};
    QTest::newRow("negative handle") << QStringList{"-3"} << QStringList{"_-3_"};
    QTest::newRow("unreachable skipped") << QStringList{"1", "x", "2"} << QStringList{"_1_", "_2_"};
    QTest::newRow("unreadable handle skipped")
        << QStringList{"1", "!9", "1"} << QStringList{"_1_", "_1_1"};
}

void tst_Browser::sinkKeys()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, keys);
    QList<platform::BrowserPtr> watched;
    for (const QString& item : items) {
        if (item == QLatin1String("x")) {
            shell->addUnreachable();
            continue;
        }
        // The leading "!" is stripped so the fake still gets a handle; hwndFails then makes
        // reading that handle fail.
        auto b = open(item.mid(item.startsWith('!') ? 1 : 0).toLongLong());
        b->hwndFails = item.startsWith('!');
        // Only windows with readable handles are expected in the list, in the order they were
        // opened.
        if (!b->hwndFails)
            watched.append(b);
    }
    control->setEnabled(true);
    QCOMPARE(control->watcher()->sinkKeys(), keys);
    const cBrowsers& list = control->Browsers();
    QCOMPARE(list.Count(), qint16(watched.size()));
    for (int i = 0; i < watched.size(); ++i)
        QCOMPARE(list.Item(i + 1), watched.at(i));
    bool ok = true;
    QVERIFY(!list.Item(0, &ok) && !ok);
    QVERIFY(!list.Item(list.Count() + 1, &ok) && !ok);
    QCOMPARE(QList<platform::BrowserPtr>(list.begin(), list.end()), watched);
}

// Two windows with one handle are both watched, and each event names its own window, in the order
// raised: b first, then a.
void tst_Browser::sameHandleBothWatched()
{
    auto a = open(1234);
    auto b = open(1234);
    control->setEnabled(true);
    b->raiseNewWindow();
    a->raiseNewWindow();
    QCOMPARE(newWindows, (QList<platform::IWebBrowser2*>{b.get(), a.get()}));
}

void tst_Browser::registeredKnownHandle()
{
    auto a = open(1234);
    control->setEnabled(true);
    QSignalSpy created(control.get(), &IEEvents::BrowserCreated);
    // A window registered later with an already watched handle raises no BrowserCreated, gets no
    // key and is not watched. Only the registration of the new handle 99 rebuilds, giving the twin
    // the key _1234_1 and delivering its events.
    auto twin = open(1234);
    QCOMPARE(created.size(), 0);
    QCOMPARE(control->watcher()->sinkKeys(), QStringList{"_1234_"});
    QCOMPARE(control->Browsers().Count(), qint16(1));
    twin->raiseNewWindow();
    QVERIFY(newWindows.isEmpty());

    // The next rebuild picks it up.
    auto other = open(99);
    QCOMPARE(created.size(), 1);
    QCOMPARE(control->watcher()->sinkKeys(), (QStringList{"_1234_", "_1234_1", "_99_"}));
    twin->raiseNewWindow();
    QCOMPARE(newWindows, QList<platform::IWebBrowser2*>{twin.get()});
}

void tst_Browser::registeredNewHandle()
{
    open(1);
    control->setEnabled(true);
    const cBrowserEvents* before = control->watcher();
    QList<BrowserPtr> created;
    int countAtEvent = -1;
    connect(control.get(), &IEEvents::BrowserCreated, this, [&](const BrowserPtr& b) {
        created.append(b);
        countAtEvent = control->Browsers().Count();
    });
    auto b = open(2);
    QCOMPARE(created, QList<BrowserPtr>{b});
    QCOMPARE(countAtEvent, 2); // rebuilt before the event
    // The same watcher object is kept: the rebuild updates it rather than replacing it.
    QCOMPARE(control->watcher(), before);
    QCOMPARE(control->watcher()->sinkKeys(), (QStringList{"_1_", "_2_"}));
}

// Revoking a window raises BrowserDestroyed once, after the keys are already rebuilt without it,
// and the closed window's events are no longer delivered.
void tst_Browser::revoked()
{
    auto a = open(1);
    auto b = open(2);
    control->setEnabled(true);
    int destroyed = 0;
    QStringList keysAtEvent;
    connect(control.get(), &IEEvents::BrowserDestroyed, this, [&] {
        ++destroyed;
        keysAtEvent = control->watcher()->sinkKeys();
    });
    shell->close(a);
    QCOMPARE(destroyed, 1);
    QCOMPARE(keysAtEvent, QStringList{"_2_"});
    QCOMPARE(control->Browsers().Count(), qint16(1));
    QCOMPARE(control->Browsers().Item(1), BrowserPtr(b));
    a->raiseNewWindow();
    QVERIFY(newWindows.isEmpty());
}

// A second setEnabled(true) keeps the watcher and does not rebuild, so the second handle-1 window
// stays unlisted while a's events still arrive once.
void tst_Browser::enabledTwice()
{
    auto a = open(1);
    QSignalSpy changed(control.get(), &IEEvents::PropertyChanged);
    control->setEnabled(true);
    const cBrowserEvents* first = control->watcher();
    QVERIFY(first);
    open(1); // same handle: not watched until a rebuild
    control->setEnabled(true);
    QCOMPARE(control->watcher(), first);
    QCOMPARE(control->Browsers().Count(), qint16(1));
    a->raiseNewWindow();
    QCOMPARE(newWindows.size(), 1);
    // Each setEnabled(true) call emits PropertyChanged, even when the control is already enabled;
    // the second one names "Enabled".
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("Enabled"));
}

// Disabling drops the watcher: events and revokes that follow reach no listener. Re-enabling
// rebuilds from the shell, so a is gone and b and c follow in registration order.
void tst_Browser::disableThenEnable()
{
    auto a = open(1);
    auto b = open(2);
    control->setEnabled(true);
    QSignalSpy destroyed(control.get(), &IEEvents::BrowserDestroyed);
    control->setEnabled(false);
    QVERIFY(!control->Enabled());
    QVERIFY(!control->watcher());
    QCOMPARE(control->Browsers().Count(), qint16(2)); // kept until the next start
    a->raiseNewWindow();
    shell->close(a);
    QVERIFY(newWindows.isEmpty());
    QCOMPARE(destroyed.size(), 0);

    auto c = open(3);
    control->setEnabled(true);
    QCOMPARE(QList<BrowserPtr>(control->Browsers().begin(), control->Browsers().end()),
             (QList<BrowserPtr>{b, c}));
}

// Refresh enables a stopped control and always rebuilds, so unlike a repeated setEnabled(true) it
// picks up the second handle-1 window.
void tst_Browser::refreshStartsWatching()
{
    auto a = open(1);
    control->Refresh();
    QVERIFY(control->Enabled());
    QCOMPARE(control->Browsers().Count(), qint16(1));
    open(1);
    control->Refresh();
    QCOMPARE(control->Browsers().Count(), qint16(2));
    a->raiseNewWindow();
    QCOMPARE(newWindows.size(), 1); // the old watcher no longer delivers
}

// Each listener rewrites its reference arguments and the caller's own variables show the changes,
// so the control passes the sink's references through to its signals. Some signals carry other
// names than the sink's: BeforeNavigate2 becomes BrowserNavigating, DownloadBegin becomes
// DownLoadBegin and NavigateComplete2 becomes NavigateComplete.
void tst_Browser::eventsForwardedByReference()
{
    auto a = open(1);
    control->setEnabled(true);
    QStringList seen;
    // Each listener checks it was given the raising browser and records its own name.
    auto mine = [&](const BrowserPtr& b, const char* name) {
        QCOMPARE(b.get(), a.get());
        seen.append(QLatin1String(name));
    };
    IEEvents* c = control.get();
    connect(c, &IEEvents::BrowserNavigating, this,
            [&](const BrowserPtr& b, const QVariant& pDisp, QVariant& URL, QVariant& Flags,
                QVariant& Target, QVariant& Post, QVariant& Headers, bool& Cancel) {
                mine(b, "BrowserNavigating");
                QCOMPARE(pDisp.toString(), QStringLiteral("frame"));
                URL = URL.toString() + "!";
                Flags = Flags.toInt() + 1;
                Target = "t";
                Post = QByteArray("p");
                Headers = "h";
                Cancel = true;
            });
    connect(c, &IEEvents::DocumentComplete, this,
            [&](const BrowserPtr& b, const QVariant&, QVariant& URL) {
                mine(b, "DocumentComplete");
                URL = "doc";
            });
    connect(c, &IEEvents::DownLoadBegin, this,
            [&](const BrowserPtr& b) { mine(b, "DownLoadBegin"); });
    connect(c, &IEEvents::DownLoadComplete, this,
            [&](const BrowserPtr& b) { mine(b, "DownLoadComplete"); });
    connect(c, &IEEvents::FileDownload, this, [&](const BrowserPtr& b, bool& Cancel) {
        mine(b, "FileDownload");
        Cancel = true;
    });
    connect(c, &IEEvents::NavigateComplete, this,
            [&](const BrowserPtr& b, const QVariant&, QVariant& URL) {
                mine(b, "NavigateComplete");
                URL = "nav";
            });
    connect(c, &IEEvents::NavigateError, this,
            [&](const BrowserPtr& b, const QVariant&, QVariant& URL, QVariant& Frame,
                QVariant& StatusCode, bool& Cancel) {
                mine(b, "NavigateError");
                URL = "err";
                Frame = "f";
                StatusCode = StatusCode.toInt() + 1;
                Cancel = true;
            });
    connect(c, &IEEvents::NewWindow, this, [&](const BrowserPtr& b, QVariant& ppDisp, bool&) {
        mine(b, "NewWindow");
        ppDisp = "mine";
    });
    connect(c, &IEEvents::OnFullScreen, this, [&](const BrowserPtr& b, bool FullScreen) {
        mine(b, "OnFullScreen");
        QVERIFY(FullScreen);
    });
    connect(c, &IEEvents::ProgressChange, this, [&](const BrowserPtr& b, qint32 p, qint32 max) {
        mine(b, "ProgressChange");
        QCOMPARE(p, 3);
        QCOMPARE(max, 10);
    });
    connect(c, &IEEvents::TitleChange, this, [&](const BrowserPtr& b, const QString& text) {
        mine(b, "TitleChange");
        QCOMPARE(text, QStringLiteral("T"));
    });
    connect(c, &IEEvents::WindowClosing, this,
            [&](const BrowserPtr& b, bool IsChildWindow, bool& Cancel) {
                mine(b, "WindowClosing");
                QVERIFY(IsChildWindow);
                Cancel = true;
            });

    QVariant url = "u", flags = 1, target, post, headers;
    bool cancel = false;
    emit a->BeforeNavigate2(QVariant("frame"), url, flags, target, post, headers, cancel);
    QCOMPARE(url.toString(), QStringLiteral("u!"));
    QCOMPARE(flags.toInt(), 2);
    QCOMPARE(target.toString(), QStringLiteral("t"));
    QCOMPARE(post.toByteArray(), QByteArray("p"));
    QCOMPARE(headers.toString(), QStringLiteral("h"));
    QVERIFY(cancel);
    emit a->DocumentComplete(QVariant(), url);
    QCOMPARE(url.toString(), QStringLiteral("doc"));
    emit a->DownloadBegin();
    emit a->DownloadComplete();
    cancel = false;
    emit a->FileDownload(cancel);
    QVERIFY(cancel);
    emit a->NavigateComplete2(QVariant(), url);
    QCOMPARE(url.toString(), QStringLiteral("nav"));
    QVariant frame, code = 404;
    cancel = false;
    emit a->NavigateError(QVariant(), url, frame, code, cancel);
    QCOMPARE(url.toString(), QStringLiteral("err"));
    QCOMPARE(frame.toString(), QStringLiteral("f"));
    QCOMPARE(code.toInt(), 405);
    QVERIFY(cancel);
    QVariant ppDisp;
    a->raiseNewWindow(&ppDisp);
    QCOMPARE(ppDisp.toString(), QStringLiteral("mine"));
    emit a->OnFullScreen(true);
    emit a->ProgressChange(3, 10);
    emit a->TitleChange(QStringLiteral("T"));
    cancel = false;
    emit a->WindowClosing(true, cancel);
    QVERIFY(cancel);

    // One entry per event, in the order they were raised.
    QCOMPARE(seen, (QStringList{"BrowserNavigating", "DocumentComplete", "DownLoadBegin",
                                "DownLoadComplete", "FileDownload", "NavigateComplete",
                                "NavigateError", "NewWindow", "OnFullScreen", "ProgressChange",
                                "TitleChange", "WindowClosing"}));
}

// Only status 1 blocks: 3 and 5 include the same bit with others and do not block, so the status
// must equal that value exactly. A failed query never blocks.
void tst_Browser::blockPopupWindow_data()
{
    QTest::addColumn<int>("status"); // -1: the query fails
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("supported, not enabled") << 1 << true << true << 4 << 5;
    // The count stops at its maximum instead of turning negative.
    QTest::newRow("at the maximum") << 1 << true << true << 2147483647 << 2147483647;
    QTest::newRow("blocking not active") << 1 << false << false << 4 << 4;
    QTest::newRow("not supported") << 0 << true << false << 4 << 4;
    QTest::newRow("supported and enabled") << 3 << true << false << 4 << 4;
    QTest::newRow("enabled only") << 2 << true << false << 4 << 4;
    QTest::newRow("supported plus other flags") << 5 << true << false << 4 << 4;
    QTest::newRow("query fails") << -1 << true << false << 4 << 4;
}

// A block cancels NewWindow, raises PopCount by one and emits popupBlocked, which init turns into
// the expected tip.
void tst_Browser::blockPopupWindow()
{
    QFETCH(int, status);
    QFETCH(bool, active);
    QFETCH(bool, blocked);
    QFETCH(int, before);
    QFETCH(int, after);
    AppState& s = appState();
    s.UseServer = 1;
    s.AdCount = 7;
    s.PopCount = before;
    s.PopupBlockingActive = active;
    connectPopupBlocker(control.get());
    // Connected twice, yet each block below is counted once.
    connectPopupBlocker(control.get()); // once only, however often it is asked
    auto a = open(1);
    // The -1 row leaves the fake without a status, so its query fails.
    a->status = status < 0 ? std::nullopt : std::optional<quint32>(quint32(status));
    control->setEnabled(true);

    QCOMPARE(a->raiseNewWindow(), blocked);
    // The status is queried exactly once, with OLECMDID_NEW, in every row, including those where
    // blocking is not active.
    QCOMPARE(a->queriedCommands, QList<qint32>{platform::OLECMDID_NEW});
    QCOMPARE(s.PopCount, after);
    // The tip uses the UseServer and AdCount set above; for example, before 4 gives "PopUps
    // blocked: 5".
    if (blocked)
        QCOMPARE(tips,
                 QList<QByteArray>{"Marlowen (enabled)\r\nAds blocked: 7\r\nPopUps blocked: " +
                                   QByteArray::number(after)});
    else
        QVERIFY(tips.isEmpty());
}

// The pop-up is raised from a timer that fires while Pause waits, so it is still blocked and
// counted once; Pause must keep handling events while it waits.
void tst_Browser::eventsDuringPause()
{
    appState().PopupBlockingActive = true;
    connectPopupBlocker(control.get());
    auto a = open(1);
    a->status = platform::OLECMDF_SUPPORTED;
    control->setEnabled(true);
    bool cancelled = false;
    QTimer::singleShot(20, this, [&] { cancelled = a->raiseNewWindow(); });
    Pause(0.2);
    QVERIFY(cancelled);
    QCOMPARE(appState().PopCount, 1);
    QCOMPARE(tips.size(), 1);
    QVERIFY(tips.last().endsWith("PopUps blocked: 1"));
}

void tst_Browser::browserArgumentIsTheEventsOwn()
{
    // A listener that waits sees other browsers' events meanwhile; the browser it
    // was given stays its own.
    auto a = open(1);
    auto b = open(2);
    control->setEnabled(true);
    platform::IWebBrowser2* afterWait = nullptr;
    connect(control.get(), &IEEvents::NewWindow, this,
            [&](const BrowserPtr& browser, QVariant&, bool&) {
                // Queues an event from b to run during the listener's own Pause; afterWait then
                // checks the listener's browser argument still refers to a.
                QTimer::singleShot(0, this, [&] { emit b->TitleChange(QStringLiteral("b")); });
                Pause(0.05);
                afterWait = browser.get();
            });
    a->raiseNewWindow();
    QCOMPARE(afterWait, a.get());
}

void tst_Browser::changesInsideAnEvent_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("watching switched off") << "disable";
    QTest::newRow("watching refreshed") << "refresh";
    QTest::newRow("the window closes") << "close";
    QTest::newRow("the control ends") << "destroy";
}

// Sends NewWindow twice with a change made inside the first listener call.
void tst_Browser::changesInsideAnEvent()
{
    // A listener may end the watcher, the sink or the control that raised its
    // event; nothing may be touched after that.
    QFETCH(QString, change);
    auto a = open(1);
    control->setEnabled(true);
    connect(control.get(), &IEEvents::NewWindow, this, [&](const BrowserPtr&, QVariant&, bool&) {
        if (change == QLatin1String("disable"))
            control->setEnabled(false);
        else if (change == QLatin1String("refresh"))
            control->Refresh();
        else if (change == QLatin1String("close"))
            shell->close(a);
        else
            control.reset();
    });
    a->raiseNewWindow();
    // Runs pending deferred deletions, so anything the change scheduled for deletion is gone
    // before the second event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    a->raiseNewWindow();
    // Only a refresh leaves the window watched, so the second event arrives; disable, close and
    // destroy each leave just the first.
    QCOMPARE(newWindows.size(), change == QLatin1String("refresh") ? 2 : 1);
}

QTEST_MAIN(tst_Browser)
#include "tst_browser.moc"
