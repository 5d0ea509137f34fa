/*
 * The status window is a small fixed tool window with an emblem, a status text and a 0 to 100
 * progress bar with no text on it. It is kept in a slot that creates it on first use. Its parts
 * are public for the code that drives it.
 */
#include "frmStatus.h"

#include "Artwork.h"
#include "FormSlot.h"
#include "WindowLook.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

namespace mlw
{

namespace
{
FormSlot<frmStatus> g_status;
}

frmStatus::frmStatus(QWidget* parent) : QWidget(parent)
{
    // A tool window stays out of the task bar.
    makeFixedDialog(*this, QSize(309, 75), Qt::Tool, false);
    imgUpdate = fixedPicture(this, QRect(8, 5, 64, 64), emblemPixmap(64));
    lblStatus = fixedLabel(this, QRect(80, 16, 209, 25), QStringLiteral("Please wait..."));
    pbStatus = new QProgressBar(this);
    pbStatus->setGeometry(80, 48, 217, 17);
    pbStatus->setRange(0, 100);
    pbStatus->setValue(0);
    pbStatus->setTextVisible(false);
}

void frmStatus::closeEvent(QCloseEvent* event)
{
    // spontaneous is true for closes that come from the window system, such as the user. close()
    // called from code is not spontaneous, so its event stays accepted and the window closes.
    if (event->spontaneous())
        event->ignore();
}

frmStatus& statusWindow()
{
    return g_status.get();
}

void unloadStatusWindow()
{
    g_status.unload();
}

bool statusWindowLoaded()
{
    return g_status.loaded();
}

} // namespace mlw
