#include "QtNotifyArea.h"

namespace mlw
{

QtNotifyArea::QtNotifyArea() = default;
QtNotifyArea::~QtNotifyArea() = default;

quint32 QtNotifyArea::mouseMessageFor(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return win::WM_LBUTTONUP;
    case QSystemTrayIcon::DoubleClick:
        return win::WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return win::WM_RBUTTONUP;
    case QSystemTrayIcon::MiddleClick:
        return win::WM_MBUTTONUP;
    default:
        return 0;
    }
}

QString QtNotifyArea::displayTip(const QString& tip)
{
    QString t = tip;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

void QtNotifyArea::show(const QIcon& icon, const QString& tip)
{
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(displayTip(tip));
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         const quint32 message = mouseMessageFor(reason);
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

void QtNotifyArea::remove()
{
    if (m_icon)
        m_icon->hide();
    m_icon.reset();
}

} // namespace mlw
