#include "Windows.h"

#include "AppState.h"
#include "Artwork.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>

namespace mlw
{

namespace
{

QPointer<frmStatus> g_status;
QPointer<frmUpdate> g_update;
QPointer<frmMain> g_about;

QString caption(const char* state)
{
    return QString::fromLatin1(AppTitle) + QStringLiteral(" -- ") + QLatin1String(state);
}

// A fixed dialog border without minimise and maximise buttons, a client area of
// `size`, centred on the screen.
void makeFixedDialog(QWidget* w, QSize size, Qt::WindowFlags kind, bool closeBox)
{
    Qt::WindowFlags flags = kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeBox)
        flags |= Qt::WindowCloseButtonHint;
    w->setWindowFlags(flags);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowIcon(appIcon());
    w->setFixedSize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        w->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size,
                                           screen->availableGeometry()));
}

QLabel* label(QWidget* parent, const QRect& geometry, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setFont(labelFont());
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLabel* picture(QWidget* parent, const QRect& geometry, const QPixmap& pixmap)
{
    auto* l = new QLabel(parent);
    l->setGeometry(geometry);
    l->setPixmap(pixmap);
    return l;
}

} // namespace

QFont labelFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    return font;
}

frmStatus::frmStatus(QWidget* parent) : QWidget(parent)
{
    // A tool window stays out of the task bar.
    makeFixedDialog(this, QSize(309, 75), Qt::Tool, false);
    imgUpdate = picture(this, QRect(8, 5, 64, 64), emblemPixmap(64));
    lblStatus = label(this, QRect(80, 16, 209, 25), QStringLiteral("Please wait..."));
    pbStatus = new QProgressBar(this);
    pbStatus->setGeometry(80, 48, 217, 17);
    pbStatus->setRange(0, 100);
    pbStatus->setValue(0);
    pbStatus->setTextVisible(false);
}

void frmStatus::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous())
        event->ignore();
}

frmUpdate::frmUpdate(QWidget* parent) : QWidget(parent)
{
    makeFixedDialog(this, QSize(309, 75), Qt::Tool, false);
    imgUpdate = picture(this, QRect(8, 5, 64, 64), emblemPixmap(64));
    lblStatus = label(this, QRect(88, 16, 209, 41), QStringLiteral("Please wait..."));
    lblStatus->setWordWrap(true);
    setWindowTitle(caption("Status"));
}

void frmUpdate::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous())
        event->ignore();
}

frmMain::frmMain(QWidget* parent) : QWidget(parent)
{
    makeFixedDialog(this, QSize(315, 309), Qt::Dialog, true);
    imgLogo = picture(this, QRect(8, 8, 300, 170), logoPixmap());
    lblBuild = label(this, QRect(8, 184, 289, 17));
    lblInfo = label(this, QRect(8, 208, 297, 57),
                    QStringLiteral("Enable advertisement protection by right clicking the tray "
                                   "icon and go under 'Protection' after you update your Hosts "
                                   "list.      Note: Before you enable proection, make sure all "
                                   "browsers are CLOSED."));
    lblInfo->setWordWrap(true);
    lblAdcount = label(this, QRect(8, 272, 297, 17));
    lblAdcount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblPopCount = label(this, QRect(8, 288, 297, 17));
    lblPopCount->setAlignment(Qt::AlignRight | Qt::AlignTop);

    // Loading: the texts and the counters as they are now.
    const AppState& s = appState();
    lblBuild->setText(QString::fromLatin1(AppTitle) + QStringLiteral(" (v") +
                      QString::fromLatin1(AppVersion) + QStringLiteral(")"));
    setWindowTitle(caption("About"));
    lblAdcount->setText(s.UseServer == 1
                            ? QStringLiteral("Ads blocked: ") + QString::number(s.AdCount)
                            : QStringLiteral("Ads blocked: counter disabled"));
    lblPopCount->setText(s.BlockPopups
                             ? QStringLiteral("Popups blocked: ") + QString::number(s.PopCount)
                             : QStringLiteral("Popups blocked: Popup protection disabled"));
}

frmStatus& statusWindow()
{
    if (!g_status)
        g_status = new frmStatus;
    return *g_status;
}
void unloadStatusWindow()
{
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
    frmMain& w = aboutWindow();
    w.show();
    w.raise();
    w.activateWindow();
}

} // namespace mlw
