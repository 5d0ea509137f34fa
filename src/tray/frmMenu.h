#pragma once

#include <QWidget>

class QMenu;
class QAction;

namespace mlw
{

class IEEvents;

// The hidden window: owns the tray icon, the tray menu, the editor's context menu
// and the browser event control.
class frmMenu : public QWidget
{
    Q_OBJECT
public:
    explicit frmMenu(QWidget* parent = nullptr);
    ~frmMenu() override;

    QMenu* menuMain = nullptr;
    QMenu* menuProtection = nullptr;
    QAction* menuProton = nullptr;
    QAction* menuProtoff = nullptr;
    QAction* menuContrib = nullptr;
    QAction* menuUpdate = nullptr;
    QAction* menuEdit = nullptr;
    QAction* menuRestore = nullptr;
    QAction* menuSettings = nullptr;
    QAction* menuAbout = nullptr;
    QAction* menuClose = nullptr;

    QMenu* menuMain2 = nullptr;
    QAction* menuERemove = nullptr;

    IEEvents* IEEvents1 = nullptr;
};

// The one menu window, created on first use; null after it was unloaded.
frmMenu& menuWindow();
bool menuWindowLoaded();
void unloadMenuWindow();

} // namespace mlw
