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

// Created (loaded) on first use and destroyed when unloaded.
frmStatus& statusWindow();
void unloadStatusWindow();
bool statusWindowLoaded();

} // namespace mlw
