#pragma once

#include "WindowMessages.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <functional>

class QMenu;

namespace mlw
{

// The notification record in its first, 88-byte form.
struct NotifyIconData {
    quint32 cbSize = 0;
    win::Hwnd hWnd = 0;
    quint32 uID = 0;
    quint32 uFlags = 0;
    quint32 uCallbackMessage = 0;
    win::Hicon hIcon = 0;
    char szTip[64] = {};
};
static_assert(sizeof(NotifyIconData) == 88, "the record has the platform's layout");

constexpr quint32 NIM_ADD = 0;
constexpr quint32 NIM_MODIFY = 1;
constexpr quint32 NIM_DELETE = 2;
constexpr quint32 NIF_MESSAGE = 1;
constexpr quint32 NIF_ICON = 2;
constexpr quint32 NIF_TIP = 4;

// The tip as stored in a record: cut to 63 characters, NUL-terminated.
void setRecordTip(NotifyIconData& data, const QByteArray& tip);
QByteArray recordTip(const NotifyIconData& data);

// The notification area as the toolkit offers it: one icon with a tip. Clicks on
// the icon are reported as the platform's mouse message numbers.
class INotifyArea
{
public:
    virtual ~INotifyArea() = default;
    virtual void show(const QIcon& icon, const QString& tip) = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setTip(const QString& tip) = 0;
    virtual void remove() = 0;
    // The menu for desktops that draw tray menus themselves; where the program draws
    // its own menu on a click, it is not used.
    virtual void setMenu(QMenu* menu) { (void)menu; }
    // Set by the shell call; receives WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP...
    std::function<void(quint32 mouseMessage)> clicked;
};

// Installs the notification area (tests install a fake); null restores the one
// over the toolkit's tray icon.
void setNotifyArea(INotifyArea* area);
INotifyArea& notifyArea();

// Adds, modifies or deletes the program's icon from a record. Clicks reach the
// record's window as its callback message with wParam = id and lParam = the mouse
// message. False when the request does not fit the icon's state (nothing changes).
bool shellNotifyIcon(quint32 message, const NotifyIconData& data);

} // namespace mlw
