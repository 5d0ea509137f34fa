/*
 * Builds the status window, a fixed tool window with a 64-pixel emblem and a wrapping status
 * label, held in one FormSlot that updateWindow, unloadUpdateWindow and updateWindowLoaded share.
 */
#include "frmUpdate.h"

#include "core/Artwork.h"
#include "core/FormSlot.h"
#include "core/WindowLook.h"

#include <QCloseEvent>
#include <QLabel>

namespace mlw
{

namespace
{
FormSlot<frmUpdate> g_update;
}

frmUpdate::frmUpdate(QWidget* parent) : QWidget(parent)
{
    makeFixedDialog(*this, QSize(309, 75), Qt::Tool, false);
    imgUpdate = fixedPicture(this, QRect(8, 5, 64, 64), emblemPixmap(64));
    lblStatus = fixedLabel(this, QRect(88, 16, 209, 41), QStringLiteral("Please wait..."));
    lblStatus->setWordWrap(true);
    setWindowTitle(windowCaption("Status"));
}

void frmUpdate::closeEvent(QCloseEvent* event)
{
    // Spontaneous closes, such as from the title bar, are refused, so only the program closes the
    // window.
    if (event->spontaneous())
        event->ignore();
}

frmUpdate& updateWindow()
{
    return g_update.get();
}

void unloadUpdateWindow()
{
    g_update.unload();
}

bool updateWindowLoaded()
{
    return g_update.loaded();
}

} // namespace mlw
