#pragma once

#include "MenuPictures.h"
#include "WindowMessages.h"

#include <QWidget>

class QMenu;
class QAction;

namespace mlw
{

class IEEvents;

// The hidden window: owns the tray icon, the tray menu and its pictures, the
// editor's context menu and the browser event control. Never shown.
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

    // The tray menu as handed to desktops that draw it themselves.
    QMenu* exportedMenu = nullptr;

    QMenu* menuMain2 = nullptr;
    QAction* menuERemove = nullptr;

    IEEvents* IEEvents1 = nullptr;

    // The tray mouse message last decoded, and whether one is being acted on.
    qint32 TrayMessage = 0;
    bool InTrayHandler = false;

    // The window's handle and the handle of its icon, which the tray shows.
    win::Hwnd hWnd() const { return m_hwnd; }
    win::Hicon hIcon() const { return m_hicon; }
    // Picture1 to Picture20 of the tray menu.
    const QImage& picture(int number) const { return m_pictures.picture(number); }

    // The mouse-move handler; tray clicks arrive here with the mouse message as x.
    void Form_MouseMove(int x);

    // The window's own procedure: a mouse move goes to Form_MouseMove with x taken
    // from the low word of lParam; every other message is ignored.
    static qint32 DefWindowProc(win::Hwnd hwnd, quint32 msg, quintptr wParam, qintptr lParam);

    // Runs the command of a tray menu item chosen in a menu that the desktop drew.
    // Ignored as tray clicks are: while busy, and while a tray action runs.
    void runChosenItem(QAction* item);

private:
    void showTrayMenu();

    win::Hwnd m_hwnd = 0;
    win::Hicon m_hicon = 0;
    MenuPictures m_pictures;
};

// The one menu window, created on first use; null after it was unloaded.
frmMenu& menuWindow();
bool menuWindowLoaded();
void unloadMenuWindow();

} // namespace mlw
