// Rebuild and event costs of browser watching: a full rebuild of the sinks for
// many windows (distinct handles, and all sharing one handle, the worst case of
// the key suffixes), and one pop-up event through sink, watcher, control and
// blocker.
#include "browser/BlockPopupWindow.h"
#include "browser/IEEvents.h"
#include "core/AppState.h"
#include "core/Services.h"
#include "platform/DBusShellWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace mlw;

namespace
{

// A browser whose window handle is fixed at construction; its status query succeeds for any
// command and reports OLECMDF_SUPPORTED, so every window looks usable.
class Browser : public platform::IWebBrowser2
{
public:
    explicit Browser(qint64 h) : h(h) {}
    bool HWND(qint64& out) const override
    {
        out = h;
        return true;
    }
    bool QueryStatusWB(qint32, quint32& flags) override
    {
        flags = platform::OLECMDF_SUPPORTED;
        return true;
    }
    qint64 h;
};

// The window list is whatever the caller puts into items, returned as a copy of that list.
class Shell : public platform::IShellWindows
{
public:
    QList<platform::BrowserPtr> items;
    QList<platform::BrowserPtr> windows() const override { return items; }
};

// Builds count browsers, all with handle 1234 or with handles 0 to count-1, installs the shell,
// and returns the mean milliseconds of one Refresh over rounds calls; 20 rounds taking 40 ms give
// 2.0.
double rebuildMs(int count, bool sameHandle, int rounds)
{
    Shell shell;
    for (int i = 0; i < count; ++i)
        shell.items.append(std::make_shared<Browser>(sameHandle ? 1234 : i));
    services().shellWindows = &shell;
    IEEvents control;
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < rounds; ++r)
        control.Refresh();
    // Cleared before returning, since the shell is local and the pointer would outlive it.
    services().shellWindows = nullptr;
    return double(t.nsecsElapsed()) / 1e6 / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = platform::shellbus::MaxWindows;
    std::printf("Refresh (new watcher, two rebuilds), %d windows, distinct handles: %.3f ms\n", n,
                rebuildMs(n, false, 20));
    // Fewer rounds for the shared-handle case, so that figure is a mean over 5 calls, not 20.
    std::printf("Refresh (new watcher, two rebuilds), %d windows, one shared handle: %.3f ms\n", n,
                rebuildMs(n, true, 5));

    Shell shell;
    auto browser = std::make_shared<Browser>(1);
    shell.items.append(browser);
    services().shellWindows = &shell;
    IEEvents control;
    connectPopupBlocker(&control);
    control.setEnabled(true);
    // With the blocker connected, the control enabled and blocking active, PopCount afterwards
    // tells how many of the events were blocked.
    appState().PopupBlockingActive = true;
    const int events = 200000;
    QElapsedTimer t;
    t.start();
    // Each event gets a fresh ppDisp and a cancel of false, so no earlier answer carries over;
    // 200000 events in 100 ms print 0.5 us.
    for (int i = 0; i < events; ++i) {
        QVariant ppDisp;
        bool cancel = false;
        emit browser->NewWindow2(ppDisp, cancel);
    }
    std::printf("pop-up event through the chain: %.3f us (%d blocked)\n",
                double(t.nsecsElapsed()) / 1e3 / events, appState().PopCount);
    services().shellWindows = nullptr;
    return 0;
}
