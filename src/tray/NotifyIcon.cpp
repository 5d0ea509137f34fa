/*
 * Emulates the shell's notification-icon call over an INotifyArea: shellNotifyIcon checks each
 * record against one process-wide icon state and turns add, modify and delete into show, setIcon
 * or setTip, and remove on the installed area. Clicks come back through the area's clicked
 * callback, which connectClicks points at a lambda that posts the record's callback message to the
 * record's window. The area is whatever setNotifyArea installed, or a QtNotifyArea made on first
 * use.
 */
#include "NotifyIcon.h"

#include "QtNotifyArea.h"

#include <cstring>

namespace mlw
{

namespace
{

INotifyArea* g_area = nullptr;

// What the shell keeps of the one icon it shows for us.
struct IconState {
    bool added = false;
    win::Hwnd hWnd = 0;
    quint32 uID = 0;
    quint32 callbackMessage = 0;
    bool hasCallback = false;
};

IconState& iconState()
{
    static IconState s;
    return s;
}

QString tipText(const NotifyIconData& data)
{
    // 8-bit text, each byte one character.
    return QString::fromLatin1(recordTip(data));
}

void connectClicks(INotifyArea& area)
{
    // The state is read at click time, so a click after NIM_DELETE, or for an icon added without
    // NIF_MESSAGE, posts nothing.
    area.clicked = [](quint32 mouseMessage) {
        const IconState& s = iconState();
        if (s.added && s.hasCallback)
            win::postMessage(s.hWnd, s.callbackMessage, s.uID, qintptr(mouseMessage));
    };
}

} // namespace

void setRecordTip(NotifyIconData& data, const QByteArray& tip)
{
    std::memset(data.szTip, 0, sizeof data.szTip);
    // At most 63 bytes are copied so the last byte stays NUL: a 100-byte tip keeps its first 63.
    const qsizetype n = std::min<qsizetype>(tip.size(), qsizetype(sizeof data.szTip) - 1);
    std::memcpy(data.szTip, tip.constData(), size_t(n));
}

QByteArray recordTip(const NotifyIconData& data)
{
    // strnlen stops at the first NUL, or at 64 if the buffer holds none.
    return QByteArray(data.szTip, qsizetype(strnlen(data.szTip, sizeof data.szTip)));
}

void setNotifyArea(INotifyArea* area)
{
    // The old area is cut loose, so its clicks no longer post anything.
    if (g_area)
        g_area->clicked = nullptr;
    g_area = area;
    // The new area shows nothing yet, so the next NIM_ADD succeeds.
    iconState() = IconState{};
}

INotifyArea& notifyArea()
{
    if (!g_area) {
        // Kept for the life of the process: the icon must not outlive the application.
        static QtNotifyArea* qtArea = new QtNotifyArea;
        g_area = qtArea;
    }
    return *g_area;
}

bool shellNotifyIcon(quint32 message, const NotifyIconData& data)
{
    IconState& s = iconState();
    INotifyArea& area = notifyArea();
    const bool sameIcon = s.added && s.hWnd == data.hWnd && s.uID == data.uID;
    switch (message) {
    case NIM_ADD:
        // Only one icon exists: a second add fails even with another window or id.
        if (s.added)
            return false;
        s = IconState{true, data.hWnd, data.uID, data.uCallbackMessage,
                      (data.uFlags & NIF_MESSAGE) != 0};
        connectClicks(area);
        area.show((data.uFlags & NIF_ICON) ? win::iconFromHandle(data.hIcon) : QIcon(),
                  (data.uFlags & NIF_TIP) ? tipText(data) : QString());
        return true;
    case NIM_MODIFY:
        if (!sameIcon)
            return false;
        if (data.uFlags & NIF_MESSAGE) {
            s.callbackMessage = data.uCallbackMessage;
            s.hasCallback = true;
        }
        if (data.uFlags & NIF_ICON)
            area.setIcon(win::iconFromHandle(data.hIcon));
        if (data.uFlags & NIF_TIP)
            area.setTip(tipText(data));
        return true;
    case NIM_DELETE:
        if (!sameIcon)
            return false;
        s = IconState{};
        area.remove();
        return true;
    default:
        return false;
    }
}

} // namespace mlw
