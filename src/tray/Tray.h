#pragma once

#include "NotifyIcon.h"
#include "OwnerDraw.h"
#include "WindowMessages.h"

#include <QByteArray>

namespace mlw
{

class frmMenu;

// The icon's id and the message by which its clicks arrive.
constexpr quint32 TrayIconId = 1;
constexpr quint32 TrayCallbackMessage = win::WM_MOUSEMOVE;

// The records the three tray calls hand to the shell.
NotifyIconData trayAddRecord(frmMenu& window, const QByteArray& tip);
NotifyIconData trayModifyRecord(frmMenu& window, const QByteArray& tip);
NotifyIconData trayDeleteRecord(frmMenu& window);

void TrayAdd(frmMenu& window, const QByteArray& tip);
// Changes the tip of the icon of the menu window.
void TrayModifyTip(const QByteArray& tip);
void TrayDelete();

// Puts WindowProc in front of the window's own procedure; UnsubclassWindow puts the
// previous one back.
void SubclassWindow(frmMenu& window);
void UnsubclassWindow();
qint32 WindowProc(win::Hwnd hwnd, quint32 msg, quintptr wParam, qintptr lParam);

// Makes the ten items of the tray menu owner-drawn, item data = position.
void MakeMenuOwnerDrawn();
void MeasureMenuItem(MeasureItemStruct& mis);
void DrawMenuItem(const DrawItemStruct& dis);
// The picture drawn for an item (0 for none) and the one its size comes from.
int drawnPicture(quintptr itemData, bool selected);
int measuredPicture(quintptr itemData);

} // namespace mlw
