#include "StartUp.h"

#include "MenuCommands.h"
#include "Protection.h"
#include "app/core/AppState.h"
#include "app/core/Services.h"
#include "tray/Tray.h"
#include "tray/frmMenu.h"

#include <QCoreApplication>
#include <cstdlib>

namespace mlw
{

bool StartUp()
{
    if (services().singleInstance && !services().singleInstance->acquire())
        return false;
    connectMenuCommands(menuWindow());
    TrayAdd(menuWindow(), AppTitle);
    SubclassWindow(menuWindow());
    MakeMenuOwnerDrawn();
    return true;
}

void ShutDown(short)
{
    TrayDelete();
    UnsubclassWindow();
    std::exit(0);
}

} // namespace mlw
