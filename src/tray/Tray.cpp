/*
 * Drives the tray for the menu window. It builds the records the three tray calls pass to
 * shellNotifyIcon, chains WindowProc in front of the window's procedure so WM_MEASUREITEM and
 * WM_DRAWITEM are answered here and all else goes to the previous procedure, and maps the ten
 * owner-drawn menu items to picture numbers. One window at a time is subclassed; its handle and
 * previous procedure are process-wide.
 */
#include "Tray.h"

#include "MenuPictures.h"
#include "frmMenu.h"

namespace mlw
{

namespace
{

// The window procedure's state: one pair for the process.
win::Hwnd SubclassedWindow = 0;
win::WndProc PrevWndProc = nullptr;
bool Subclassed = false;

constexpr int NormalPictures[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int HighlightedPictures[10] = {11, 2, 13, 14, 15, 6, 17, 18, 19, 20};

NotifyIconData filledRecord(frmMenu& window, quint32 flags, const QByteArray& tip)
{
    NotifyIconData d;
    d.cbSize = sizeof(NotifyIconData);
    d.hWnd = window.hWnd();
    d.uID = TrayIconId;
    d.uFlags = flags;
    // Clicks arrive as WM_MOUSEMOVE with the mouse message in lParam, which frmMenu::DefWindowProc
    // passes to Form_MouseMove.
    d.uCallbackMessage = TrayCallbackMessage;
    d.hIcon = window.hIcon();
    setRecordTip(d, tip);
    return d;
}

} // namespace

NotifyIconData trayAddRecord(frmMenu& window, const QByteArray& tip)
{
    return filledRecord(window, NIF_MESSAGE | NIF_ICON | NIF_TIP, tip);
}

NotifyIconData trayModifyRecord(frmMenu& window, const QByteArray& tip)
{
    // Only the tip changes; NIM_MODIFY ignores the icon and callback the record also carries.
    return filledRecord(window, NIF_TIP, tip);
}

NotifyIconData trayDeleteRecord(frmMenu& window)
{
    NotifyIconData d;
    d.cbSize = sizeof(NotifyIconData);
    d.hWnd = window.hWnd();
    d.uID = TrayIconId;
    return d;
}

void TrayAdd(frmMenu& window, const QByteArray& tip)
{
    // Set before the add so that show can attach the menu on a D-Bus tray.
    notifyArea().setMenu(window.exportedMenu);
    shellNotifyIcon(NIM_ADD, trayAddRecord(window, tip));
}

void TrayModifyTip(const QByteArray& tip)
{
    // menuWindow makes a window if none is loaded; its handle matches no added icon, so the call
    // then fails and changes nothing.
    shellNotifyIcon(NIM_MODIFY, trayModifyRecord(menuWindow(), tip));
}

void TrayDelete()
{
    // Nothing to remove when the window was never made.
    if (menuWindowLoaded())
        shellNotifyIcon(NIM_DELETE, trayDeleteRecord(menuWindow()));
}

void SubclassWindow(frmMenu& window)
{
    SubclassedWindow = window.hWnd();
    // Expects the window not to be subclassed yet: whatever procedure is in place becomes
    // PrevWndProc.
    PrevWndProc = win::setWindowProc(SubclassedWindow, &WindowProc);
    Subclassed = true;
}

void UnsubclassWindow()
{
    if (!Subclassed)
        return;
    win::setWindowProc(SubclassedWindow, PrevWndProc);
    Subclassed = false;
}

qint32 WindowProc(win::Hwnd hwnd, quint32 msg, quintptr wParam, qintptr lParam)
{
    switch (msg) {
    case win::WM_MEASUREITEM:
        MeasureMenuItem(*reinterpret_cast<MeasureItemStruct*>(lParam));
        // The struct is the one OwnerDrawStyle filled; 1 reports the message handled.
        return 1;
    case win::WM_DRAWITEM:
        DrawMenuItem(*reinterpret_cast<const DrawItemStruct*>(lParam));
        return 1;
    default:
        return win::callWindowProc(PrevWndProc, hwnd, msg, wParam, lParam);
    }
}

void MakeMenuOwnerDrawn()
{
    auto* menu = qobject_cast<OwnerDrawMenu*>(menuWindow().menuMain);
    if (!menu)
        return;
    // Positions 0 to 9 are the ten actions frmMenu adds to menuMain, separators included.
    for (int p = 0; p <= 9; ++p)
        menu->makeOwnerDrawn(p, quintptr(p));
}

int measuredPicture(quintptr itemData)
{
    return itemData <= 9 ? NormalPictures[itemData] : 0;
}

int drawnPicture(quintptr itemData, bool selected)
{
    if (itemData > 9)
        return 0;
    // Example: item 0 gives picture 11 when selected and 1 otherwise; item 1 gives 2 either way.
    return selected ? HighlightedPictures[itemData] : NormalPictures[itemData];
}

void MeasureMenuItem(MeasureItemStruct& mis)
{
    const int n = measuredPicture(mis.itemData);
    if (!n)
        return;
    const QSize size = MenuPictures::pictureSize(n);
    mis.itemHeight = quint32(size.height());
    // Example: a 120 by 24 picture measures 108 wide and 24 high.
    mis.itemWidth = quint32(size.width() - 12);
}

void DrawMenuItem(const DrawItemStruct& dis)
{
    const int n = drawnPicture(dis.itemData, (dis.itemState & ODS_SELECTED) != 0);
    if (!n || !dis.hDC)
        return;
    const QImage& picture = menuWindow().picture(n);
    // The whole picture is copied to the item's top-left corner, without scaling to rcItem.
    bitBlt(*dis.hDC, dis.rcItem.left(), dis.rcItem.top(), picture.width(), picture.height(),
           picture, 0, 0);
}

} // namespace mlw
