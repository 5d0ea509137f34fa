#include "BlockPopupWindow.h"

#include "IEEvents.h"
#include "core/AppState.h"

#include <limits>

namespace mlw
{

PopupSignals& popupSignals()
{
    static PopupSignals s;
    return s;
}

void BlockPopupWindow(const BrowserPtr& Browser, QVariant& ppDisp, bool& Cancel)
{
    Q_UNUSED(ppDisp);
    quint32 status = 0;
    // A browser that does not answer gets its window, uncounted.
    if (!Browser || !Browser->QueryStatusWB(platform::OLECMDID_NEW, status))
        return;
    if (status != platform::OLECMDF_SUPPORTED || !appState().PopupBlockingActive)
        return;
    // The count stops at its maximum, as the ad count does.
    if (appState().PopCount < std::numeric_limits<qint32>::max())
        appState().PopCount += 1;
    emit popupSignals().popupBlocked();
    Cancel = true;
}

void connectPopupBlocker(IEEvents* control)
{
    static const char marker[] = "mlw_popupBlocker";
    if (!control || control->property(marker).toBool())
        return;
    control->setProperty(marker, true);
    QObject::connect(control, &IEEvents::NewWindow, control, &BlockPopupWindow);
}

} // namespace mlw
