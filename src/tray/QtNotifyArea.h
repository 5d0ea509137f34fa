#pragma once

#include "NotifyIcon.h"

#include <QPointer>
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
    void setMenu(QMenu* menu) override;

    // The toolkit's own test for its D-Bus tray: a StatusNotifierWatcher on the
    // session bus that has a host. There the desktop draws the menu and has no
    // double click.
    static bool statusNotifierHostPresent();

    // The platform's mouse message for a Qt activation; 0 for none. A right click
    // counts as released: Qt reports it once per click. On a D-Bus tray a left
    // click (Activate) is what a double click is elsewhere.
    static quint32 mouseMessageFor(QSystemTrayIcon::ActivationReason reason, bool dbusTray);
    // Tips are written with CR LF; the toolkit breaks lines at LF alone.
    static QString displayTip(const QString& tip);

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QPointer<QMenu> m_menu;
    bool m_dbusTray = false;
};

} // namespace mlw
