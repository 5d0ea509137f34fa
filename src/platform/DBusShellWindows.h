#pragma once

#include "ShellWindows.h"
#include "ShellWindowsBus.h"

#include <QDBusConnection>
#include <QHash>
#include <memory>

class QDBusServiceWatcher;

namespace mlw::platform
{

// The shell window list as an object of this program on a D-Bus connection.
// Browser-side agents register their windows with it, deliver their events as
// method calls whose replies carry the by-reference arguments back, and answer
// the status query at their own object. See docs/browser-agent-dbus.md; the
// names and the method table are in ShellWindowsBus.h.
class DBusShellWindows : public IShellWindows
{
    Q_OBJECT
public:
    // How long the UI thread waits for an agent's answer to the status query.
    static constexpr int StatusTimeoutMs = 500;
    // An agent that let a status query time out is not asked again for this
    // long, so a broken agent cannot stall every pop-up event.
    static constexpr int SilentAgentMs = 10000;

    // Exports the object on `bus` and takes the well-known name. With a bus that
    // is not connected the list simply stays empty.
    explicit DBusShellWindows(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DBusShellWindows() override;

    // True when the object is exported (the bus is there).
    bool exported() const { return m_exported; }
    QList<BrowserPtr> windows() const override;

private:
    class Object;
    class Window;
    struct Agent;
    friend class Object;

    struct Entry {
        qint32 cookie;
        QString owner;
        std::shared_ptr<Window> window;
    };

    void handleCall(const QDBusMessage& message);
    void registerWindow(const QDBusMessage& message);
    void revokeWindow(const QDBusMessage& message);
    void deliverEvent(const QDBusMessage& message, const shellbus::Method& event);
    void revoke(qint32 cookie);
    void agentGone(const QString& owner);
    qint32 nextCookie();
    int indexOf(qint32 cookie) const;

    QDBusConnection m_bus;
    std::unique_ptr<Object> m_object;
    QDBusServiceWatcher* m_watcher = nullptr;
    QList<Entry> m_entries; // in registration order
    QHash<QString, std::shared_ptr<Agent>> m_agents;
    qint32 m_lastCookie = 0;
    bool m_exported = false;
};

} // namespace mlw::platform
