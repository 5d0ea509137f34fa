// Which tray the toolkit uses: the D-Bus one only when a StatusNotifierWatcher on
// the session bus says a host is there. Runs on a private session bus.
#include "tray/QtNotifyArea.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QThread>
#include <QtTest>

using namespace mlw;

namespace
{

// The watcher's side that the test reads: its host property.
class Watcher : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    Watcher(QObject* parent, bool host) : QDBusAbstractAdaptor(parent), m_host(host) {}
    bool hostRegistered() const { return m_host; }

private:
    bool m_host;
};

// The desktop's panel: a connection of its own, its watcher served on a thread of its
// own, since the check blocks the main thread while it asks.
struct Panel {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
    QThread thread;
    QObject object;
    explicit Panel(bool host)
    {
        new Watcher(&object, host);
        object.moveToThread(&thread);
        thread.start();
    }
    bool serve()
    {
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &object) &&
               bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~Panel()
    {
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
        thread.quit();
        thread.wait();
    }
};

} // namespace

class tst_TrayBus : public QObject
{
    Q_OBJECT
private slots:
    void hostPresent_data();
    void hostPresent();
};

void tst_TrayBus::hostPresent_data()
{
    QTest::addColumn<bool>("watcher");
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("present");
    QTest::newRow("no watcher") << false << false << false;
    QTest::newRow("watcher without a host") << true << false << false;
    QTest::newRow("watcher with a host") << true << true << true;
}

void tst_TrayBus::hostPresent()
{
    QFETCH(bool, watcher);
    QFETCH(bool, host);
    QFETCH(bool, present);
    Panel panel(host);
    if (watcher)
        QVERIFY(panel.serve());
    QCOMPARE(QtNotifyArea::statusNotifierHostPresent(), present);
}

QTEST_MAIN(tst_TrayBus)
#include "tst_traybus.moc"
