#pragma once

#include <QByteArray>

namespace mlw
{

class frmMenu;

void TrayAdd(frmMenu& window, const QByteArray& tip);
void TrayModifyTip(const QByteArray& tip);
void TrayDelete();
void SubclassWindow(frmMenu& window);
void UnsubclassWindow();
void MakeMenuOwnerDrawn();

} // namespace mlw
