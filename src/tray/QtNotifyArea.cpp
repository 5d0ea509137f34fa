/*
 * Puts the program's single icon into the desktop tray with QSystemTrayIcon. show builds a new
 * tray icon each time, notes whether the desktop draws tray menus over D-Bus, and turns each Qt
 * activation into a mouse message number for the clicked callback; setIcon and setTip act only
 * between show and remove.
 */
#include "QtNotifyArea.h"

#include "core/AppState.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMenu>

namespace mlw
{

QtNotifyArea::QtNotifyArea() = default;
QtNotifyArea::~QtNotifyArea() = default;

bool QtNotifyArea::statusNotifierHostPresent()
{
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // No session bus, no watcher service or no registered host all count as the XEmbed path.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcher))
        return false;
    QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool();
}

quint32 QtNotifyArea::mouseMessageFor(QSystemTrayIcon::ActivationReason reason, bool dbusTray)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // Example: a single left click gives WM_LBUTTONUP on XEmbed but WM_LBUTTONDBLCLK on D-Bus.
        return dbusTray ? win::WM_LBUTTONDBLCLK : win::WM_LBUTTONUP;
    case QSystemTrayIcon::DoubleClick:
        return win::WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return win::WM_RBUTTONUP;
    case QSystemTrayIcon::MiddleClick:
        return win::WM_MBUTTONUP;
    default:
        // Other reasons give 0, which the handler in show drops.
        return 0;
    }
}

QString QtNotifyArea::displayTip(const QString& tip)
{
    QString t = tip;
    // CR LF is joined first; replacing lone CR first would turn "a\r\nb" into two line breaks. So
    // "a\r\nb\rc" becomes "a\nb\nc".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

void QtNotifyArea::show(const QIcon& icon, const QString& tip)
{
    // The toolkit decides once per process, when it makes its first tray icon.
    static const bool dbusTray = statusNotifierHostPresent();
    m_dbusTray = dbusTray;
    // Such desktops show the application's name as the item's title. Only there:
    // X11 names the program's untitled windows (menus, tips) after it.
    if (m_dbusTray)
        QCoreApplication::setApplicationName(QString::fromLatin1(AppTitle));
    // Replaces any icon from an earlier show, which is destroyed along with its connection.
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(displayTip(tip));
    // An XEmbed tray would pop this menu up itself on a right click, beside ours.
    if (m_dbusTray && m_menu)
        m_icon->setContextMenu(m_menu);
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         const quint32 message = mouseMessageFor(reason, m_dbusTray);
                         if (message && clicked)
                             clicked(message);
                     });
    m_icon->show();
}

void QtNotifyArea::setIcon(const QIcon& icon)
{
    if (m_icon)
        m_icon->setIcon(icon);
}

void QtNotifyArea::setTip(const QString& tip)
{
    if (m_icon)
        m_icon->setToolTip(displayTip(tip));
}

void QtNotifyArea::setMenu(QMenu* menu)
{
    // Kept for a later show; on a D-Bus tray it is attached now if an icon exists.
    m_menu = menu;
    if (m_icon && m_dbusTray)
        m_icon->setContextMenu(menu);
}

void QtNotifyArea::remove()
{
    if (m_icon)
        m_icon->hide();
    m_icon.reset();
}

} // namespace mlw
