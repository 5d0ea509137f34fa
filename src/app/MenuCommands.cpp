#include "MenuCommands.h"

#include "Protection.h"
#include "StartUp.h"
#include "tray/frmMenu.h"

#include <QAction>

namespace mlw
{

void connectMenuCommands(frmMenu& w)
{
    // Qt flips a checkable item's mark before `triggered`; the commands decide the marks
    // themselves, from the mark as it was when the item was chosen.
    QObject::connect(w.menuProton, &QAction::triggered, [a = w.menuProton](bool checked) {
        a->setChecked(!checked);
        menuProton_Click();
    });
    QObject::connect(w.menuProtoff, &QAction::triggered, [a = w.menuProtoff](bool checked) {
        a->setChecked(!checked);
        menuProtoff_Click();
    });
    QObject::connect(w.menuClose, &QAction::triggered, [] { ShutDown(0); });
}

} // namespace mlw
