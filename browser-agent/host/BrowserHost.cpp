/*
 * Carries the browser's new-window and closed-tab messages to the program's window interface on
 * the session bus, one request at a time. handle queues each message, and next takes the head of
 * the queue only when no bus call is pending. registerTab obtains a cookie for a tab, first
 * evicting the least recently used tab when the limit is reached; newWindow then asks the program
 * through NewWindow2, and done answers the browser and starts the next request. While NewWindow2
 * waits, the program's status query reaches StatusObject, which reads the cookie and status that
 * newWindow set. Any change of the program's service owner clears all tabs.
 */
#include "BrowserHost.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace mlw::agent
{

using namespace platform::shellbus;

namespace
{
// The program answers within half a second of its own status query; this only
// bounds a program that hangs.
constexpr int CallTimeoutMs = 5000;
} // namespace

// Answers the program's status query on the agent's exported path. A message for another
// interface, or one with an unknown member or a wrong signature, is returned unhandled. A cookie
// that no tab holds gets the unknown-window error.
class BrowserHost::StatusObject : public QDBusVirtualObject
{
public:
    explicit StatusObject(BrowserHost* host) : m_host(host) {}
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override
    {
        if (m.interface() != QLatin1String(AgentInterface) && !m.interface().isEmpty())
            return false;
        const Method* query = findMethod(AgentMethods, m.member());
        if (!query || m.signature() != QLatin1String(query->in))
            return false;
        const qint32 cookie = m.arguments().at(0).toInt();
        if (!m_host->knows(cookie)) {
            bus.send(m.createErrorReply(QLatin1String(ErrUnknownWindow), {}));
            return true;
        }
        // Only the New command has a state here.
        const quint32 flags =
            m.arguments().at(1).toInt() == platform::OLECMDID_NEW ? m_host->status(cookie) : 0;
        bus.send(m.createReply(QVariantList{QVariant::fromValue(flags)}));
        return true;
    }
    QString introspect(const QString&) const override
    {
        return interfaceElement(QLatin1String(AgentInterface));
    }

private:
    BrowserHost* m_host;
};

BrowserHost::BrowserHost(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus), m_object(std::make_unique<StatusObject>(this))
{
    if (!m_bus.isConnected())
        return;
    // m_ready stays false when the object cannot be exported, and the destructor then unregisters
    // nothing.
    m_ready = m_bus.registerVirtualObject(QLatin1String(AgentPath), m_object.get());
    // A program that left or restarted knows none of our cookies any more.
    m_watcher = new QDBusServiceWatcher(QLatin1String(ServiceName), m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { m_tabs.clear(); });
}

BrowserHost::~BrowserHost()
{
    if (m_ready)
        m_bus.unregisterObject(QLatin1String(AgentPath));
}

void BrowserHost::handle(const QJsonObject& message)
{
    const QString type = message.value(QLatin1String("type")).toString();
    const QJsonValue tab = message.value(QLatin1String("tab"));
    if (!tab.isDouble() || (type != QLatin1String("newwindow") && type != QLatin1String("closed")))
        return;
    Request r;
    r.close = type == QLatin1String("closed");
    // JSON numbers are doubles, so the tab id is truncated to a whole number.
    r.tab = qint64(tab.toDouble());
    r.popup = message.value(QLatin1String("popup")).toBool();
    r.url = message.value(QLatin1String("url")).toString();
    // Kept as a raw value so the answer echoes the id unchanged. A missing or null id means no
    // answer is sent.
    r.id = message.value(QLatin1String("id"));
    m_queue.append(r);
    next();
}

bool BrowserHost::knows(qint32 cookie) const
{
    for (const Tab& t : m_tabs) {
        if (t.cookie == cookie)
            return true;
    }
    return false;
}

quint32 BrowserHost::status(qint32 cookie) const
{
    // Only the window whose NewWindow2 is waiting can report pop-up status; every other known
    // window reports a normal window.
    return cookie == m_askingCookie ? m_askingStatus : StatusWindow;
}

template <typename Done>
void BrowserHost::call(const QString& member, const QVariantList& args, Done finished)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        QLatin1String(ServiceName), QLatin1String(ObjectPath), QLatin1String(Interface), member);
    m.setArguments(args);
    // Each call gets its own watcher, which is deleted later from its own finished handler. The
    // callback also runs on failure or timeout, with an error message as the reply.
    auto* w = new QDBusPendingCallWatcher(m_bus.asyncCall(m, CallTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [finished](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        finished(w->reply());
    });
}

void BrowserHost::next()
{
    // m_busy stays true from a request's first bus call until its final callback, and that is what
    // keeps each status query matched to the right window.
    if (m_busy || m_queue.isEmpty())
        return;
    const Request r = m_queue.takeFirst();
    // A close for an unknown tab is dropped, and the next request is tried at once. Otherwise the
    // tab is forgotten before RevokeWindow is sent, and the content of the reply is ignored.
    if (r.close) {
        const auto it = m_tabs.constFind(r.tab);
        if (it == m_tabs.cend())
            return next();
        const qint32 cookie = it->cookie;
        m_tabs.erase(it);
        m_busy = true;
        call(QStringLiteral("RevokeWindow"), {cookie}, [this](const QDBusMessage&) {
            m_busy = false;
            next();
        });
        return;
    }
    m_busy = true;
    const auto it = m_tabs.find(r.tab);
    if (it != m_tabs.end()) {
        // Refreshing a known tab's use counter makes it the last candidate for eviction.
        it->used = ++m_clock;
        newWindow(r, it->cookie);
    } else {
        registerTab(r);
    }
}

// A linear scan for the smallest use counter; an empty table gives 0.
qint64 BrowserHost::leastRecentlyUsed() const
{
    qint64 tab = 0;
    quint64 oldest = ~quint64(0);
    for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
        if (it->used < oldest) {
            oldest = it->used;
            tab = it.key();
        }
    }
    return tab;
}

void BrowserHost::registerTab(const Request& r)
{
    // At the limit the oldest tab is removed and revoked first, and registration then tries again,
    // evicting one more tab each time until there is room.
    if (m_tabs.size() >= MaxWindowsPerAgent) {
        const qint64 old = leastRecentlyUsed();
        const qint32 cookie = m_tabs.take(old).cookie;
        call(QStringLiteral("RevokeWindow"), {cookie},
             [this, r](const QDBusMessage&) { registerTab(r); });
        return;
    }
    call(QStringLiteral("RegisterWindow"), {r.tab}, [this, r](const QDBusMessage& reply) {
        // No program (or no room): the window opens as without us.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return done(r, false);
        // The first argument of the reply is the new cookie, and the tab's use counter starts at
        // the advanced clock.
        const qint32 cookie = reply.arguments().at(0).toInt();
        m_tabs.insert(r.tab, Tab{cookie, ++m_clock});
        newWindow(r, cookie);
    });
}

void BrowserHost::newWindow(const Request& r, qint32 cookie)
{
    // Set before the call so that a status query arriving during NewWindow2 finds this window. The
    // callback clears it whatever the reply.
    m_askingCookie = cookie;
    m_askingStatus = r.popup ? StatusPopup : StatusWindow;
    const QVariant ppDisp = QVariant::fromValue(QDBusVariant(r.url));
    call(QStringLiteral("NewWindow2"), {cookie, ppDisp, false},
         [this, r](const QDBusMessage& reply) {
             m_askingCookie = 0;
             // A successful reply carries two arguments; the second tells whether to cancel the
             // browser's window.
             if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
                 return done(r, reply.arguments().at(1).toBool());
             // The program forgot the window (it restarted between our calls):
             // register it again, once.
             if (reply.errorName() == QLatin1String(ErrUnknownWindow) && !r.retried) {
                 // The stale entry is dropped so that registerTab asks for a fresh cookie. retried
                 // allows only one such round, so a program that keeps forgetting the window gets
                 // no second one.
                 m_tabs.remove(r.tab);
                 Request again = r;
                 again.retried = true;
                 return registerTab(again);
             }
             done(r, false);
         });
}

void BrowserHost::done(const Request& r, bool cancel)
{
    // m_busy is cleared here for every newwindow outcome, so each path through registerTab and
    // newWindow has to end in done.
    if (!r.id.isUndefined() && !r.id.isNull()) {
        emit reply(QJsonObject{{QStringLiteral("type"), QStringLiteral("answer")},
                               {QStringLiteral("id"), r.id},
                               {QStringLiteral("cancel"), cancel}});
    }
    m_busy = false;
    next();
}

} // namespace mlw::agent
