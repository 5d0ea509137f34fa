/*
 * The About window is a fixed 315 by 309 dialog holding the logo, a build line, an instruction
 * text and the two counters. The constructor fills them all in once from the app state. One
 * instance lives in a slot that creates it on first use. showAboutWindow brings it up without
 * blocking. Its counters keep the values they had when it was built until it is unloaded and built
 * again.
 */
#include "frmMain.h"

#include "AppState.h"
#include "Artwork.h"
#include "FormSlot.h"
#include "WindowLook.h"

#include <QLabel>

namespace mlw
{

namespace
{
// Holds the single About window used by the functions below.
FormSlot<frmMain> g_about;
}

frmMain::frmMain(QWidget* parent) : QWidget(parent)
{
    makeFixedDialog(*this, QSize(315, 309), Qt::Dialog, true);
    imgLogo = fixedPicture(this, QRect(8, 8, 300, 170), logoPixmap());
    lblBuild = fixedLabel(this, QRect(8, 184, 289, 17));
    lblInfo =
        fixedLabel(this, QRect(8, 208, 297, 57),
                   QStringLiteral("Enable advertisement protection by right clicking the tray "
                                  "icon and go under 'Protection' after you update your Hosts "
                                  "list.      Note: Before you enable proection, make sure all "
                                  "browsers are CLOSED."));
    // Word wrap lets the long instruction fit the 297 by 57 pixel box.
    lblInfo->setWordWrap(true);
    lblAdcount = fixedLabel(this, QRect(8, 272, 297, 17));
    lblAdcount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblPopCount = fixedLabel(this, QRect(8, 288, 297, 17));
    lblPopCount->setAlignment(Qt::AlignRight | Qt::AlignTop);

    // Loading: the texts and the counters as they are now.
    const AppState& s = appState();
    lblBuild->setText(QString::fromLatin1(AppTitle) + QStringLiteral(" (v") +
                      QString::fromLatin1(AppVersion) + QStringLiteral(")"));
    setWindowTitle(windowCaption("About"));
    // UseServer 1 shows, for example, "Ads blocked: 12"; any other value shows the counter as
    // disabled. The pop-up line likewise depends on BlockPopups.
    lblAdcount->setText(s.UseServer == 1
                            ? QStringLiteral("Ads blocked: ") + QString::number(s.AdCount)
                            : QStringLiteral("Ads blocked: counter disabled"));
    lblPopCount->setText(s.BlockPopups
                             ? QStringLiteral("Popups blocked: ") + QString::number(s.PopCount)
                             : QStringLiteral("Popups blocked: Popup protection disabled"));
}

frmMain& aboutWindow()
{
    return g_about.get();
}

void unloadAboutWindow()
{
    g_about.unload();
}

bool aboutWindowLoaded()
{
    return g_about.loaded();
}

void showAboutWindow()
{
    // aboutWindow builds the window if needed. raise and activateWindow put an already open one in
    // front without rebuilding it.
    frmMain& w = aboutWindow();
    w.show();
    w.raise();
    w.activateWindow();
}

} // namespace mlw
