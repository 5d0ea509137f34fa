#include "MenuCommands.h"

#include "Protection.h"
#include "StartUp.h"
#include "tray/frmMenu.h"

#include <QAction>

namespace mlw
{

void connectMenuCommands(frmMenu& w)
{
    QObject::connect(w.menuProton, &QAction::triggered, [] { menuProton_Click(); });
    QObject::connect(w.menuProtoff, &QAction::triggered, [] { menuProtoff_Click(); });
    QObject::connect(w.menuClose, &QAction::triggered, [] { ShutDown(0); });
}

} // namespace mlw
