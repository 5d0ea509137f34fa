#include "frmUpdate.h"

#include "core/Artwork.h"
#include "core/WindowLook.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>

namespace mlw
{

namespace
{
QPointer<frmUpdate> g_update;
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
    if (event->spontaneous())
        event->ignore();
}

frmUpdate& updateWindow()
{
    if (!g_update)
        g_update = new frmUpdate;
    return *g_update;
}

void unloadUpdateWindow()
{
    delete g_update.data();
}

bool updateWindowLoaded()
{
    return !g_update.isNull();
}

} // namespace mlw
