#pragma once

#include <QWidget>

class QLabel;

namespace mlw
{

// The wait window of the update and the contribution. Only the code that opened it
// closes it: it has no close box and ignores the user's attempts to close it.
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

// Created (loaded) on first use and destroyed when unloaded.
frmUpdate& updateWindow();
void unloadUpdateWindow();
bool updateWindowLoaded();

} // namespace mlw
