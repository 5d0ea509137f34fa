#pragma once

// Records what the program asks of the notification area (tests that link mlw_tray).
#include "tray/NotifyIcon.h"

#include <QIcon>
#include <QList>
#include <QStringList>

namespace mlw::test
{

class FakeNotifyArea : public INotifyArea
{
public:
    QStringList calls;
    QString tip;
    // Every tip shown, in order, as the record carried it.
    QList<QByteArray> tips;
    bool shown = false;
    bool hasIcon = false;
    void show(const QIcon& icon, const QString& t) override
    {
        calls << QStringLiteral("show");
        shown = true;
        hasIcon = !icon.isNull();
        tip = t;
    }
    void setIcon(const QIcon& icon) override
    {
        calls << QStringLiteral("setIcon");
        hasIcon = !icon.isNull();
    }
    void setTip(const QString& t) override
    {
        calls << QStringLiteral("setTip");
        tip = t;
        tips << t.toLatin1();
    }
    void remove() override
    {
        calls << QStringLiteral("remove");
        shown = false;
    }
    void click(quint32 mouseMessage)
    {
        if (clicked)
            clicked(mouseMessage);
    }
};

// A tip as the icon shows it: the record holds 63 bytes of it.
inline QByteArray shownTip(const QByteArray& tip)
{
    return tip.left(63);
}

} // namespace mlw::test
