#pragma once

#include "IBrowser.h"

namespace mlw
{

class IEEvents;

// The hidden window's handler of NewWindow: cancels and counts a window whose
// browser reports its New command as supported but not enabled, while pop-up
// blocking is active.
void BlockPopupWindow(const BrowserPtr& Browser, QVariant& ppDisp, bool& Cancel);

// Makes BlockPopupWindow the handler of the control's NewWindow (once).
void connectPopupBlocker(IEEvents* control);

} // namespace mlw
