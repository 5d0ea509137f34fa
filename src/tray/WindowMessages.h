#pragma once

#include <QIcon>
#include <QtGlobal>

class QWidget;

namespace mlw::win
{

// Window and icon handles: small numbers that name our own windows and icons, so
// that the tray record and the messages can carry them as the platform would.
using Hwnd = quint32;
using Hicon = quint32;

// The messages the program takes part in.
constexpr quint32 WM_DRAWITEM = 0x002B;
constexpr quint32 WM_MEASUREITEM = 0x002C;
constexpr quint32 WM_MOUSEMOVE = 0x0200;
constexpr quint32 WM_LBUTTONDOWN = 0x0201;
constexpr quint32 WM_LBUTTONUP = 0x0202;
constexpr quint32 WM_LBUTTONDBLCLK = 0x0203;
constexpr quint32 WM_RBUTTONDOWN = 0x0204;
constexpr quint32 WM_RBUTTONUP = 0x0205;
constexpr quint32 WM_MBUTTONUP = 0x0208;

// A window procedure: (window, message, wParam, lParam) -> result.
using WndProc = qint32 (*)(Hwnd, quint32, quintptr, qintptr);

// Gives `window` a handle; `proc` is its own procedure, which stays at the end of
// the chain. The handle is released with unregisterWindow.
Hwnd registerWindow(QWidget* window, WndProc proc);
void unregisterWindow(Hwnd hwnd);
QWidget* windowFromHandle(Hwnd hwnd);

Hicon registerIcon(const QIcon& icon);
QIcon iconFromHandle(Hicon hicon);

// Replaces the window's procedure and returns the one that was in place (null for
// an unknown window, which is left alone).
WndProc setWindowProc(Hwnd hwnd, WndProc proc);
WndProc windowProc(Hwnd hwnd);
// Calls `proc`; a null procedure answers 0.
qint32 callWindowProc(WndProc proc, Hwnd hwnd, quint32 msg, quintptr wParam, qintptr lParam);
// Delivers a message to the window's current procedure at once; 0 for an unknown window.
qint32 sendMessage(Hwnd hwnd, quint32 msg, quintptr wParam, qintptr lParam);
// Queues a message; it is delivered from the event loop, if the window still exists.
void postMessage(Hwnd hwnd, quint32 msg, quintptr wParam, qintptr lParam);

// Brings the program to the foreground with this window active, so a popup menu
// that it opens closes when the user clicks elsewhere.
void setForegroundWindow(Hwnd hwnd);

constexpr quint16 loWord(qintptr v)
{
    return quint16(quintptr(v) & 0xFFFF);
}
constexpr quint16 hiWord(qintptr v)
{
    return quint16((quintptr(v) >> 16) & 0xFFFF);
}

} // namespace mlw::win
