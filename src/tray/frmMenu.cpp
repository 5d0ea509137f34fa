/*
 * frmMenu is the hidden window behind the tray: its constructor registers it and its icon for
 * handles and builds the owner-drawn tray menu, that menu's exported copy and the second menu.
 * Tray clicks reach DefWindowProc as WM_MOUSEMOVE and go on to Form_MouseMove, which opens About
 * on a double click and the tray menu on a right click. InTrayHandler keeps that and runChosenItem
 * from running inside one another. One window exists per process, created lazily by menuWindow.
 */
#include "frmMenu.h"

#include "ExportedMenu.h"
#include "OwnerDraw.h"
#include "browser/IEEvents.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/frmMain.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

namespace mlw
{

namespace
{
frmMenu* g_menuWindow = nullptr;
}

frmMenu::frmMenu(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    const QIcon icon(QPixmap::fromImage(MenuPictures::programIcon()));
    setWindowIcon(icon);
    // The application icon is set only when none was set before.
    if (QGuiApplication::windowIcon().isNull())
        QGuiApplication::setWindowIcon(icon);
    m_hwnd = win::registerWindow(this, &frmMenu::DefWindowProc);
    m_hicon = win::registerIcon(icon);

    auto* main = new OwnerDrawMenu(QStringLiteral("main"), this);
    // Its items are measured and drawn by this window's procedure chain, which means Tray's
    // WindowProc once the window is subclassed.
    main->setOwner(m_hwnd);
    menuMain = main;
    menuProtection = menuMain->addMenu(QStringLiteral("Protection"));
    menuProton = menuProtection->addAction(QStringLiteral("Enabled"));
    menuProtoff = menuProtection->addAction(QStringLiteral("Disabled"));
    menuProton->setCheckable(true);
    menuProtoff->setCheckable(true);
    menuProtoff->setChecked(true);
    menuMain->addSeparator();
    menuContrib = menuMain->addAction(QStringLiteral("Contribute host..."));
    menuUpdate = menuMain->addAction(QStringLiteral("Update hosts..."));
    menuEdit = menuMain->addAction(QStringLiteral("Edit hosts..."));
    menuMain->addSeparator();
    menuRestore = menuMain->addAction(QStringLiteral("Restore"));
    menuSettings = menuMain->addAction(QStringLiteral("Settings..."));
    menuAbout = menuMain->addAction(QStringLiteral("About..."));
    menuClose = menuMain->addAction(QStringLiteral("Exit"));

    exportedMenu = new ExportedMenu(
        menuMain, [this](QAction* item) { runChosenItem(item); }, this);

    menuMain2 = new QMenu(QStringLiteral("main2"), this);
    menuERemove = menuMain2->addAction(QStringLiteral("Remove"));

    IEEvents1 = new IEEvents(this);
}

frmMenu::~frmMenu()
{
    win::unregisterWindow(m_hwnd);
    if (g_menuWindow == this)
        g_menuWindow = nullptr;
}

qint32 frmMenu::DefWindowProc(win::Hwnd hwnd, quint32 msg, quintptr, qintptr lParam)
{
    auto* window = qobject_cast<frmMenu*>(win::windowFromHandle(hwnd));
    if (window && msg == win::WM_MOUSEMOVE)
        window->Form_MouseMove(qint16(win::loWord(lParam)));
    return 0;
}

void frmMenu::Form_MouseMove(int x)
{
    if (appState().Busy)
        return;
    // Recorded even while a handler runs, but acted on only when none does.
    TrayMessage = x;
    if (InTrayHandler)
        return;
    // Held across the popup, so clicks delivered while it is open are not acted on.
    InTrayHandler = true;
    switch (TrayMessage) {
    case win::WM_LBUTTONDBLCLK:
        showAboutWindow();
        break;
    case win::WM_RBUTTONUP:
        win::setForegroundWindow(m_hwnd);
        showTrayMenu();
        break;
    default:
        break;
    }
    InTrayHandler = false;
}

void frmMenu::runChosenItem(QAction* item)
{
    if (appState().Busy || InTrayHandler)
        return;
    InTrayHandler = true;
    // Exit and Restore end with the window gone.
    QPointer<frmMenu> self(this);
    item->trigger();
    if (self)
        InTrayHandler = false;
}

void frmMenu::showTrayMenu()
{
    // Returns once the menu is dismissed; a chosen command has run by then.
    dialogs().popupMenu(menuMain, QCursor::pos());
}

frmMenu& menuWindow()
{
    if (!g_menuWindow)
        g_menuWindow = new frmMenu;
    return *g_menuWindow;
}

bool menuWindowLoaded()
{
    return g_menuWindow != nullptr;
}

void unloadMenuWindow()
{
    delete g_menuWindow;
    g_menuWindow = nullptr;
}

} // namespace mlw
