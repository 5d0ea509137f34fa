#include "frmMenu.h"

#include "browser/IEEvents.h"

#include <QAction>
#include <QMenu>

namespace mlw
{

namespace
{
frmMenu* g_menuWindow = nullptr;
}

frmMenu::frmMenu(QWidget* parent) : QWidget(parent)
{
    menuMain = new QMenu(QStringLiteral("main"), this);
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

    menuMain2 = new QMenu(QStringLiteral("main2"), this);
    menuERemove = menuMain2->addAction(QStringLiteral("Remove"));

    IEEvents1 = new IEEvents(this);
}

frmMenu::~frmMenu()
{
    if (g_menuWindow == this)
        g_menuWindow = nullptr;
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
