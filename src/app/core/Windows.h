#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace mlw
{

// The status window, shown while protection is switched on. Only the code that opened
// it closes it: it has no close box and ignores the user's attempts to close it.
class frmStatus : public QWidget
{
    Q_OBJECT
public:
    explicit frmStatus(QWidget* parent = nullptr);
    QLabel* imgUpdate = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* pbStatus = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The wait window of the update and the contribution; closed like the status window.
class frmUpdate : public QWidget
{
    Q_OBJECT
public:
    explicit frmUpdate(QWidget* parent = nullptr);
    QLabel* imgUpdate = nullptr;
    QLabel* lblStatus = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The About window. Its texts and counters are set when it is loaded.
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

// The labels' font: Arial 8.25 point, for which Liberation Sans stands in.
QFont labelFont();

} // namespace mlw
