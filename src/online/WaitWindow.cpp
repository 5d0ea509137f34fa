/*
 * Routes wait status text into the update window's label, shows that window, and reports each text
 * through statusShown.
 */
#include "WaitWindow.h"

#include "online/frmUpdate.h"

#include <QLabel>

namespace mlw
{

WaitSignals& waitSignals()
{
    static WaitSignals s;
    return s;
}

void showWaitStatus(const QString& text)
{
    frmUpdate& w = updateWindow();
    w.lblStatus->setText(text);
    w.show();
    emit waitSignals().statusShown(text);
}

void closeWaitWindow()
{
    unloadUpdateWindow();
}

} // namespace mlw
