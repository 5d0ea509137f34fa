// Round trip of one new window through the browser extension's native host:
// a native message in, RegisterWindow (first only), NewWindow2 with the
// program's status query, the answer out. The program's side (shell window
// list, control, blocker) runs in this process. Reference: a bare D-Bus round
// trip (Peer.Ping to the bus) from the same event loop.
// Run on a bus of its own: dbus-run-session -- bench_browser_host [rounds]
#include "NativeMessaging.h"
#include "browser/BlockPopupWindow.h"
#include "browser/IEEvents.h"
#include "core/AppState.h"
#include "core/Services.h"
#include "platform/DBusShellWindows.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace mlw;

namespace
{

struct Figures {
    double median;
    double p95;
};

Figures figures(QList<double> us)
{
    std::sort(us.begin(), us.end());
    return {us.at(us.size() / 2), us.at(us.size() * 95 / 100)};
}

// Waits in the event loop until `done` holds.
template <typename Done> void spin(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(20, atoi(argv[1])) : 500;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "run under dbus-run-session\n");
        return 1;
    }
    platform::DBusShellWindows shell(bus);
    services().shellWindows = &shell;
    IEEvents control;
    connectPopupBlocker(&control);
    control.setEnabled(true);
    appState().PopupBlockingActive = true;

    QList<double> ping;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        bool done = false;
        t.start();
        auto* w = new QDBusPendingCallWatcher(bus.asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"))));
        QObject::connect(w, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* w) {
            ping.append(double(t.nsecsElapsed()) / 1e3);
            done = true;
            w->deleteLater();
        });
        spin([&] { return done; });
    }

    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(MLW_BROWSER_HOST), {});
    host.waitForStarted();
    QByteArray out;
    QList<QJsonObject> answers;
    QObject::connect(&host, &QProcess::readyReadStandardOutput, [&] {
        out += host.readAllStandardOutput();
        agent::NativeMessaging::unframe(out, answers);
    });
    QList<double> first;
    QList<double> asks;
    for (int i = 0; i < rounds; ++i) {
        // Every tenth round a new tab: its registration comes first.
        const bool fresh = i % 10 == 0;
        t.start();
        host.write(agent::NativeMessaging::frame(
            {{"type", "newwindow"}, {"id", i}, {"tab", i / 10}, {"popup", true}}));
        spin([&] { return !answers.isEmpty(); });
        (fresh ? first : asks).append(double(t.nsecsElapsed()) / 1e3);
        answers.clear();
    }
    host.closeWriteChannel();
    host.waitForFinished();

    const Figures p = figures(ping);
    const Figures a = figures(asks);
    const Figures f = figures(first);
    std::printf("D-Bus round trip (reference):        median %7.1f us, 95%% %7.1f us\n", p.median,
                p.p95);
    std::printf("new window via the host, known tab:  median %7.1f us, 95%% %7.1f us\n", a.median,
                a.p95);
    std::printf("new window via the host, new tab:    median %7.1f us, 95%% %7.1f us\n", f.median,
                f.p95);
    std::printf("%d pop-ups cancelled of %d\n", appState().PopCount, rounds);
    services().shellWindows = nullptr;
    return 0;
}
