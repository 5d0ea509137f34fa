#pragma once

#include "NotifyIcon.h"

#include <QSystemTrayIcon>
#include <memory>

namespace mlw
{

// The notification area over QSystemTrayIcon (StatusNotifierItem or XEmbed tray).
class QtNotifyArea : public INotifyArea
{
public:
    QtNotifyArea();
    ~QtNotifyArea() override;
    void show(const QIcon& icon, const QString& tip) override;
    void setIcon(const QIcon& icon) override;
    void setTip(const QString& tip) override;
    void remove() override;

    // The platform's mouse message for a Qt activation; 0 for none. A right click
    // counts as released: Qt reports it once per click.
    static quint32 mouseMessageFor(QSystemTrayIcon::ActivationReason reason);
    // Tips are written with CR LF; the toolkit breaks lines at LF alone.
    static QString displayTip(const QString& tip);

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace mlw
