#pragma once

#include "IBrowser.h"

#include <QObject>

namespace mlw
{

class IEEvents;

// Tells when BlockPopupWindow cancelled a window and PopCount counted it.
class PopupSignals : public QObject
{
    Q_OBJECT
signals:
    void popupBlocked();
};
PopupSignals& popupSignals();

// The hidden window's handler of NewWindow: cancels and counts a window whose
// browser reports its New command as supported but not enabled, while pop-up
// blocking is active.
void BlockPopupWindow(const BrowserPtr& Browser, QVariant& ppDisp, bool& Cancel);

// Makes BlockPopupWindow the handler of the control's NewWindow (once).
void connectPopupBlocker(IEEvents* control);

} // namespace mlw
