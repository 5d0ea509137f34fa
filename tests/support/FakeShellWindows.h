#pragma once

#include "platform/ShellWindows.h"

#include <optional>

namespace mlw::test
{

// A browser window played by the test: its handle and status answer are set
// directly, and its events are raised with raise...() returning what came back.
class FakeBrowser : public platform::IWebBrowser2
{
public:
    explicit FakeBrowser(qint64 hwnd) : hwnd(hwnd) {}

    qint64 hwnd;
    bool hwndFails = false;
    // Answer to the status query; nullopt makes the query fail.
    std::optional<quint32> status = platform::OLECMDF_SUPPORTED | platform::OLECMDF_ENABLED;
    QList<qint32> queriedCommands;

    bool HWND(qint64& out) const override;
    bool QueryStatusWB(qint32 cmdID, quint32& flags) override;

    // Raises NewWindow2; returns Cancel as the listeners left it.
    bool raiseNewWindow(QVariant* ppDisp = nullptr);
};

// The shell window list of a test.
class FakeShellWindows : public platform::IShellWindows
{
public:
    QList<platform::BrowserPtr> items;

    QList<platform::BrowserPtr> windows() const override { return items; }

    // Opens a window: appends it and raises WindowRegistered.
    std::shared_ptr<FakeBrowser> open(qint64 hwnd);
    // Appends an entry that cannot be reached, without an event.
    void addUnreachable() { items.append(nullptr); }
    // Closes a window: removes it and raises WindowRevoked.
    void close(const platform::BrowserPtr& browser);

private:
    qint32 m_cookie = 0;
};

} // namespace mlw::test
