/*
 * Claims the single instance and adds the tray icon; ShutDown removes the icon and exits.
 */
#include "StartUp.h"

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
    // Without a single-instance service, start-up goes on unchecked.
    if (services().singleInstance && !services().singleInstance->acquire())
        return false;
    TrayAdd(menuWindow(), AppTitle);
    return true;
}

void ShutDown(short)
{
    TrayDelete();
    std::exit(0);
}

} // namespace mlw
