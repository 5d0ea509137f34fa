#pragma once

#include <QWidget>

class QLabel;

namespace mlw
{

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

// Created (loaded) on first use and destroyed when unloaded.
frmMain& aboutWindow();
void unloadAboutWindow();
bool aboutWindowLoaded();
// Shows the About window, not modal; an open one is shown again as it is.
void showAboutWindow();

} // namespace mlw
