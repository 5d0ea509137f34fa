#include "Tray.h"

namespace mlw
{

void TrayAdd(frmMenu&, const QByteArray&) {}
void TrayModifyTip(const QByteArray&) {}
void TrayDelete() {}
void SubclassWindow(frmMenu&) {}
void UnsubclassWindow() {}
void MakeMenuOwnerDrawn() {}

} // namespace mlw
