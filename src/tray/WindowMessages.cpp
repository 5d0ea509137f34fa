/*
 * Gives widgets and icons small integer handles and delivers window messages by calling each
 * window's current procedure, at once with sendMessage or later from the event loop with
 * postMessage. Windows and icons draw from one counter, so a number names at most one of them.
 */
#include "WindowMessages.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace mlw::win
{

namespace
{

struct WindowEntry {
    // Null once the widget is deleted, so a stale handle finds no window.
    QPointer<QWidget> window;
    WndProc proc = nullptr;
};

struct HandleTables {
    QHash<Hwnd, WindowEntry> windows;
    QHash<Hicon, QIcon> icons;
    // The first handle is 0x100; handles are not reused after unregisterWindow.
    quint32 next = 0x100;
};

HandleTables& tables()
{
    static HandleTables t;
    return t;
}

} // namespace

Hwnd registerWindow(QWidget* window, WndProc proc)
{
    const Hwnd h = tables().next++;
    tables().windows.insert(h, WindowEntry{window, proc});
    return h;
}

void unregisterWindow(Hwnd hwnd)
{
    tables().windows.remove(hwnd);
}

QWidget* windowFromHandle(Hwnd hwnd)
{
    const auto it = tables().windows.constFind(hwnd);
    return it == tables().windows.cend() ? nullptr : it->window.data();
}

Hicon registerIcon(const QIcon& icon)
{
    const Hicon h = tables().next++;
    tables().icons.insert(h, icon);
    return h;
}

QIcon iconFromHandle(Hicon hicon)
{
    // An unknown handle gives a null icon.
    return tables().icons.value(hicon);
}

WndProc setWindowProc(Hwnd hwnd, WndProc proc)
{
    auto it = tables().windows.find(hwnd);
    if (it == tables().windows.end())
        return nullptr;
    const WndProc previous = it->proc;
    it->proc = proc;
    return previous;
}

WndProc windowProc(Hwnd hwnd)
{
    const auto it = tables().windows.constFind(hwnd);
    return it == tables().windows.cend() ? nullptr : it->proc;
}

qint32 callWindowProc(WndProc proc, Hwnd hwnd, quint32 msg, quintptr wParam, qintptr lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

qint32 sendMessage(Hwnd hwnd, quint32 msg, quintptr wParam, qintptr lParam)
{
    return callWindowProc(windowProc(hwnd), hwnd, msg, wParam, lParam);
}

void postMessage(Hwnd hwnd, quint32 msg, quintptr wParam, qintptr lParam)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [hwnd, msg, wParam, lParam] { sendMessage(hwnd, msg, wParam, lParam); },
        Qt::QueuedConnection);
}

void setForegroundWindow(Hwnd hwnd)
{
    // A hidden window cannot be activated; the popup menu's own grab then does the job.
    QWidget* w = windowFromHandle(hwnd);
    if (w && w->isVisible()) {
        w->raise();
        w->activateWindow();
    }
}

} // namespace mlw::win
