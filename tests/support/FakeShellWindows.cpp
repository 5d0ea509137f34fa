/*
 * Test doubles for the shell's browser window list. FakeBrowser answers handle and status queries
 * from fields the test sets and raises NewWindow2 on demand; FakeShellWindows holds the window
 * list and raises registration events.
 */
#include "FakeShellWindows.h"

namespace mlw::test
{

bool FakeBrowser::HWND(qint64& out) const
{
    if (hwndFails)
        return false;
    out = hwnd;
    return true;
}

bool FakeBrowser::QueryStatusWB(qint32 cmdID, quint32& flags)
{
    queriedCommands.append(cmdID);
    if (!status)
        return false;
    flags = *status;
    return true;
}

bool FakeBrowser::raiseNewWindow(QVariant* ppDisp)
{
    QVariant own;
    bool cancel = false;
    emit NewWindow2(ppDisp ? *ppDisp : own, cancel);
    return cancel;
}

std::shared_ptr<FakeBrowser> FakeShellWindows::open(qint64 hwnd)
{
    auto browser = std::make_shared<FakeBrowser>(hwnd);
    items.append(browser);
    // The cookie goes up before each event, so registrations and revocations share one sequence
    // that starts at 1.
    emit WindowRegistered(++m_cookie);
    return browser;
}

void FakeShellWindows::close(const platform::BrowserPtr& browser)
{
    // Only a window that was actually in the list raises WindowRevoked, so closing it twice gives
    // one event.
    if (items.removeOne(browser))
        emit WindowRevoked(++m_cookie);
}

} // namespace mlw::test
