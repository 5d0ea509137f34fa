#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace mlw
{

// The status window, shown while protection is switched on.
class frmStatus : public QWidget
{
    Q_OBJECT
public:
    explicit frmStatus(QWidget* parent = nullptr);
    QLabel* imgUpdate = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbStatus = nullptr;
};

// The wait window of the update and the contribution.
class frmUpdate : public QWidget
{
    Q_OBJECT
public:
    explicit frmUpdate(QWidget* parent = nullptr);
    QLabel* imgUpdate = nullptr;
    QLabel* lblStatus = nullptr;
};

// The About window.
class frmMain : public QWidget
{
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    QLabel* imgLogo = nullptr;
    QLabel* lblBuild = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblAdcount = nullptr;
    QLabel* lblPopCount = nullptr;
};

// Each window is created (loaded) on first use and destroyed when unloaded.
frmStatus& statusWindow();
void unloadStatusWindow();
bool statusWindowLoaded();
frmUpdate& updateWindow();
void unloadUpdateWindow();
bool updateWindowLoaded();
frmMain& aboutWindow();
void unloadAboutWindow();
bool aboutWindowLoaded();
// Shows the About window, not modal; an open one is shown again as it is.
void showAboutWindow();

} // namespace mlw
