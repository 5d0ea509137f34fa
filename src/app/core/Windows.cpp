/*
 * Builds the status, wait and About windows and keeps at most one of each, created on first
 * request. Each window deletes itself on close, and the QPointer that holds it then turns null, so
 * the next request builds a fresh one. Unloading deletes the window directly.
 */
#include "Windows.h"

#include "AppState.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace mlw
{

namespace
{
// A QPointer turns null whenever its window is destroyed by any path, which is what the Loaded
// checks read.
QPointer<frmStatus> g_status;
QPointer<frmUpdate> g_update;
QPointer<frmMain> g_about;
} // namespace

frmStatus::frmStatus(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    imgUpdate = new QLabel(this);
    lblStatus = new QLabel(QStringLiteral("Please wait..."), this);
    pbStatus = new QProgressBar(this);
    pbStatus->setRange(0, 100);
    pbStatus->setValue(0);
}

frmUpdate::frmUpdate(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    imgUpdate = new QLabel(this);
    lblStatus = new QLabel(QStringLiteral("Please wait..."), this);
    setWindowTitle(QStringLiteral("%1 -- Status").arg(QLatin1String(AppTitle)));
}

frmMain::frmMain(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    imgLogo = new QLabel(this);
    lblBuild = new QLabel(this);
    lblInfo = new QLabel(this);
    lblAdcount = new QLabel(this);
    lblPopCount = new QLabel(this);
    setWindowTitle(QStringLiteral("%1 -- About").arg(QLatin1String(AppTitle)));
}

frmStatus& statusWindow()
{
    if (!g_status)
        g_status = new frmStatus;
    return *g_status;
}
void unloadStatusWindow()
{
    // Deleting a null pointer does nothing, so unloading a window that is not loaded has no
    // effect.
    delete g_status.data();
}
bool statusWindowLoaded()
{
    return !g_status.isNull();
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

frmMain& aboutWindow()
{
    if (!g_about)
        g_about = new frmMain;
    return *g_about;
}
void unloadAboutWindow()
{
    delete g_about.data();
}
bool aboutWindowLoaded()
{
    return !g_about.isNull();
}

void showAboutWindow()
{
    aboutWindow().show();
    // Raising brings a window that is already open to the front.
    aboutWindow().raise();
}

} // namespace mlw
