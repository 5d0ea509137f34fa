#include "WaitWindow.h"

#include "online/frmUpdate.h"

#include <QLabel>

namespace mlw
{

namespace
{
std::function<void(const QString&)>& observer()
{
    static std::function<void(const QString&)> o;
    return o;
}
} // namespace

void showWaitStatus(const QString& text)
{
    frmUpdate& w = updateWindow();
    w.lblStatus->setText(text);
    w.show();
    if (observer())
        observer()(text);
}

void closeWaitWindow()
{
    unloadUpdateWindow();
}

void setWaitStatusObserver(std::function<void(const QString&)> o)
{
    observer() = std::move(o);
}

} // namespace mlw
