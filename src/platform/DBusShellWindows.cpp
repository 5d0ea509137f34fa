/*
 * Exports one virtual D-Bus object through which outside agents register windows and report
 * browser events. Each window becomes an IWebBrowser2 whose signals the rest of the program
 * listens to. Calls arrive in Object::handleMessage, move to the owner's thread, and handleCall
 * routes them to registerWindow, revokeWindow or deliverEvent. m_entries holds one Entry per
 * window, keyed by a cookie from nextCookie, and m_agents holds one Agent per sender name, shared
 * by that sender's windows. A service watcher revokes every window of an agent whose name leaves
 * the bus, and QueryStatusWB calls back into the agent with a short blocking call.
 */
#include "DBusShellWindows.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <limits>
#include <string_view>

namespace mlw::platform
{

using namespace shellbus;

namespace
{

constexpr char ErrInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char ErrUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";

// Values a variant argument may hold: the simple D-Bus types. Nested containers
// and structures are refused, so listeners only ever see plain values.
bool isPlain(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    // QStringList is the only container allowed through.
    case QMetaType::QStringList:
        return true;
    default:
        return false;
    }
}

// A by-reference variant on its way back: a value a listener made that D-Bus
// cannot carry falls back to what the browser sent.
QVariant outVariant(const QVariant& now, const QVariant& before)
{
    return QVariant::fromValue(QDBusVariant(isPlain(now) ? now : before));
}

// A by-reference boolean argument: listeners get a bool&, and the call's
// argument takes their result when the event has been raised.
class BoolArg
{
public:
    // The value is read once here; listeners change m_value through the bool& conversion.
    explicit BoolArg(QVariant& arg) : m_arg(arg), m_value(arg.toBool()) {}
    // Runs when the temporary dies at the end of the emit statement, after every listener has run,
    // so the QVariant in the argument list takes the final value.
    ~BoolArg() { m_arg = m_value; }
    operator bool&() { return m_value; }

private:
    QVariant& m_arg;
    bool m_value;
};

// How each event reaches the listeners, in the order of shellbus::Events. a[k]
// is the k-th argument of the call (a[0] the cookie), variants unwrapped;
// arguments passed by reference are updated in place.
using Raise = void (*)(IWebBrowser2& w, QVariantList& a);
struct Raiser {
    const char* event;
    Raise raise;
};
// Indexed like Events: deliverEvent picks an entry by the event's position in that array.
constexpr Raiser Raisers[] = {
    {"BeforeNavigate2",
     [](IWebBrowser2& w, QVariantList& a) {
         // a[1] to a[6] are passed on as received, with variants already unwrapped; only a[7] is
         // passed by reference.
         emit w.BeforeNavigate2(a[1], a[2], a[3], a[4], a[5], a[6], BoolArg(a[7]));
     }},
    {"DocumentComplete",
     [](IWebBrowser2& w, QVariantList& a) { emit w.DocumentComplete(a[1], a[2]); }},
    {"DownloadBegin", [](IWebBrowser2& w, QVariantList&) { emit w.DownloadBegin(); }},
    {"DownloadComplete", [](IWebBrowser2& w, QVariantList&) { emit w.DownloadComplete(); }},
    {"FileDownload", [](IWebBrowser2& w, QVariantList& a) { emit w.FileDownload(BoolArg(a[1])); }},
    {"NavigateComplete2",
     [](IWebBrowser2& w, QVariantList& a) { emit w.NavigateComplete2(a[1], a[2]); }},
    {"NavigateError",
     [](IWebBrowser2& w, QVariantList& a) {
         emit w.NavigateError(a[1], a[2], a[3], a[4], BoolArg(a[5]));
     }},
    {"NewWindow2",
     [](IWebBrowser2& w, QVariantList& a) { emit w.NewWindow2(a[1], BoolArg(a[2])); }},
    {"OnFullScreen", [](IWebBrowser2& w, QVariantList& a) { emit w.OnFullScreen(a[1].toBool()); }},
    {"ProgressChange",
     [](IWebBrowser2& w, QVariantList& a) { emit w.ProgressChange(a[1].toInt(), a[2].toInt()); }},
    {"TitleChange", [](IWebBrowser2& w, QVariantList& a) { emit w.TitleChange(a[1].toString()); }},
    {"WindowClosing",
     [](IWebBrowser2& w, QVariantList& a) { emit w.WindowClosing(a[1].toBool(), BoolArg(a[2])); }},
};

constexpr bool raisersFollowEvents()
{
    if (std::size(Raisers) != Events.size())
        return false;
    for (std::size_t i = 0; i < Events.size(); ++i) {
        if (std::string_view(Raisers[i].event) != Events[i].name)
            return false;
    }
    return true;
}
// The build fails if the two tables differ in count, order or name, since a mismatch would raise
// the wrong signal.
static_assert(raisersFollowEvents());

} // namespace

struct DBusShellWindows::Agent {
    QString name;
    // A default time point lies in the past, so a new agent can be called at once.
    std::chrono::steady_clock::time_point silentUntil{};
};

// One registered window, seen from this side of the bus.
class DBusShellWindows::Window : public IWebBrowser2
{
public:
    Window(const QDBusConnection& bus, std::shared_ptr<Agent> agent, qint32 cookie, qint64 hwnd)
        : m_bus(bus), m_agent(std::move(agent)), m_cookie(cookie), m_hwnd(hwnd)
    {
    }

    bool HWND(qint64& hwnd) const override
    {
        // A revoked window reports no handle, even while a listener still holds it.
        if (m_revoked)
            return false;
        hwnd = m_hwnd;
        return true;
    }

    // A blocking call with a short timeout: the answer decides the reply to the
    // event the agent is waiting on, and Block mode handles no other event in
    // between, so no handler of ours can run nested inside this one.
    bool QueryStatusWB(qint32 cmdID, quint32& flags) override
    {
        using Clock = std::chrono::steady_clock;
        // While silentUntil lies ahead the agent is not called at all, so each missed answer
        // pauses calls to it for SilentAgentMs.
        if (m_revoked || !m_bus.isConnected() || Clock::now() < m_agent->silentUntil)
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(m_agent->name, QLatin1String(AgentPath),
                                                           QLatin1String(AgentInterface),
                                                           QStringLiteral("QueryStatusWB"));
        call << m_cookie << cmdID;
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, StatusTimeoutMs);
        const QDBusError::ErrorType error = QDBusError(reply).type();
        // Only a missing answer pauses the agent; an error reply does not.
        if (error == QDBusError::NoReply || error == QDBusError::Timeout)
            m_agent->silentUntil = Clock::now() + std::chrono::milliseconds(SilentAgentMs);
        // The reply is used only when it is a method return with the signature declared for the
        // agent's first method.
        if (reply.type() != QDBusMessage::ReplyMessage ||
            reply.signature() != QLatin1String(AgentMethods[0].out))
            return false;
        flags = reply.arguments().at(0).toUInt();
        return true;
    }

    void revoke() { m_revoked = true; }

private:
    QDBusConnection m_bus;
    std::shared_ptr<Agent> m_agent;
    qint32 m_cookie;
    qint64 m_hwnd;
    bool m_revoked = false;
};

class DBusShellWindows::Object : public QDBusVirtualObject
{
public:
    explicit Object(DBusShellWindows* owner) : m_owner(owner) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        // Handle every call on the UI thread, whichever thread hands it over.
        if (QThread::currentThread() != m_owner->thread()) {
            QMetaObject::invokeMethod(
                m_owner, [o = m_owner, message] { o->handleCall(message); }, Qt::QueuedConnection);
        } else {
            m_owner->handleCall(message);
        }
        return true;
    }

    QString introspect(const QString&) const override
    {
        return interfaceElement(QLatin1String(Interface));
    }

private:
    DBusShellWindows* m_owner;
};

DBusShellWindows::DBusShellWindows(const QDBusConnection& bus, QObject* parent)
    : IShellWindows(parent), m_bus(bus), m_object(std::make_unique<Object>(this))
{
    // Without a connection nothing is exported and m_exported stays false, so the destructor
    // unregisters nothing and no window can register.
    if (!m_bus.isConnected())
        return;
    m_exported = m_bus.registerVirtualObject(QLatin1String(ObjectPath), m_object.get());
    if (!m_exported)
        return;
    // Without the name agents cannot find us; the object still works by unique name.
    m_bus.registerService(QLatin1String(ServiceName));
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_bus);
    // Only departures matter: each one reaches agentGone, which drops that name's windows.
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &DBusShellWindows::agentGone);
}

DBusShellWindows::~DBusShellWindows()
{
    // Windows handed out may outlive this object through shared pointers; revoking them makes HWND
    // and QueryStatusWB fail instead of using the bus.
    if (m_exported) {
        m_bus.unregisterObject(QLatin1String(ObjectPath));
        m_bus.unregisterService(QLatin1String(ServiceName));
    }
    for (Entry& e : m_entries)
        e.window->revoke();
}

QList<BrowserPtr> DBusShellWindows::windows() const
{
    QList<BrowserPtr> list;
    list.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        list.append(e.window);
    return list;
}

void DBusShellWindows::handleCall(const QDBusMessage& message)
{
    const QString member = message.member();
    // Introspection is answered for any caller, whether or not it has registered windows.
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") &&
        member == QLatin1String("Introspect")) {
        m_bus.send(message.createReply(introspectionDocument(QLatin1String(Interface))));
        return;
    }
    // A call with no interface is accepted, and the member name alone then decides.
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(Interface)) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrUnknownMethod),
                                            QStringLiteral("No such interface")));
        return;
    }
    if (member == QLatin1String("RegisterWindow"))
        registerWindow(message);
    else if (member == QLatin1String("RevokeWindow"))
        revokeWindow(message);
    else if (const Method* event = findMethod(Events, member))
        deliverEvent(message, *event);
    else
        m_bus.send(message.createErrorReply(QLatin1String(ErrUnknownMethod),
                                            QStringLiteral("No such method")));
}

void DBusShellWindows::registerWindow(const QDBusMessage& message)
{
    if (message.signature() != QLatin1String(findMethod(WindowMethods, u"RegisterWindow")->in)) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrInvalidArgs),
                                            QStringLiteral("Expected (x hwnd)")));
        return;
    }
    const QString owner = message.service();
    // Counts this sender's windows for the per-agent limit.
    int mine = 0;
    for (const Entry& e : std::as_const(m_entries))
        mine += e.owner == owner;
    if (m_entries.size() >= MaxWindows || mine >= MaxWindowsPerAgent) {
        m_bus.send(
            message.createErrorReply(QLatin1String(ErrLimit), QStringLiteral("Too many windows")));
        return;
    }
    // The watch is added before the bus is asked, so a departure after the check still reaches
    // agentGone.
    if (m_watcher && !m_watcher->watchedServices().contains(owner)) {
        m_watcher->addWatchedService(owner);
        // An agent that left before the watch began would otherwise stay forever.
        QDBusConnectionInterface* bus = m_bus.interface();
        // A caller that is already gone gets neither a reply nor a window.
        if (bus && !bus->isServiceRegistered(owner).value()) {
            m_watcher->removeWatchedService(owner);
            return;
        }
    }
    const qint32 cookie = nextCookie();
    const qint64 hwnd = message.arguments().at(0).toLongLong();
    // operator[] creates an empty slot for a new owner that is filled once; later windows of the
    // same agent share its Agent, and so its silence.
    std::shared_ptr<Agent>& agent = m_agents[owner];
    if (!agent)
        agent = std::make_shared<Agent>(Agent{owner});
    m_entries.append(Entry{cookie, owner, std::make_shared<Window>(m_bus, agent, cookie, hwnd)});
    // The agent receives its cookie before WindowRegistered is emitted.
    m_bus.send(message.createReply(QVariantList{cookie}));
    emit WindowRegistered(cookie);
}

void DBusShellWindows::revokeWindow(const QDBusMessage& message)
{
    // -2 marks a wrong signature and -1 an unknown cookie, so the two cases get different errors.
    const int i =
        message.signature() == QLatin1String(findMethod(WindowMethods, u"RevokeWindow")->in)
            ? indexOf(message.arguments().at(0).toInt())
            : -2;
    if (i == -2) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrInvalidArgs),
                                            QStringLiteral("Expected (i cookie)")));
        return;
    }
    // An agent can revoke only windows it registered itself.
    if (i < 0 || m_entries.at(i).owner != message.service()) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrUnknownWindow),
                                            QStringLiteral("No such window of this agent")));
        return;
    }
    const qint32 cookie = m_entries.at(i).cookie;
    // The reply goes first, then the revoke, so the agent has its answer before WindowRevoked
    // listeners run.
    m_bus.send(message.createReply());
    revoke(cookie);
}

void DBusShellWindows::deliverEvent(const QDBusMessage& message, const Method& event)
{
    const QLatin1String signature(event.in);
    if (message.signature() != signature) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrInvalidArgs),
                                            QStringLiteral("Expected (%1)").arg(signature)));
        return;
    }
    QVariantList a = message.arguments();
    const int i = indexOf(a.at(0).toInt());
    if (i < 0 || m_entries.at(i).owner != message.service()) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrUnknownWindow),
                                            QStringLiteral("No such window of this agent")));
        return;
    }
    // Every variant argument is unwrapped before any listener runs; one non-plain value refuses
    // the whole call, and no signal is raised.
    for (int k = 1; k < a.size(); ++k) {
        if (signature[k] != QLatin1Char('v'))
            continue;
        a[k] = qvariant_cast<QDBusVariant>(a.at(k)).variant();
        if (!isPlain(a.at(k))) {
            m_bus.send(message.createErrorReply(QLatin1String(ErrInvalidArgs),
                                                QStringLiteral("Variants hold simple values")));
            return;
        }
    }
    // A copy of the arguments as received, for outVariant to fall back on.
    const QVariantList before = a;
    // Keeps the window alive while listeners run, even if it is revoked meanwhile.
    const std::shared_ptr<Window> w = m_entries.at(i).window;
    // The event's position in Events picks its raiser.
    Raisers[&event - Events.data()].raise(*w, a);
    // The arguments passed by reference are the last ones.
    QVariantList out;
    // Example: with eight arguments and a one-character out signature, only a[7] goes back.
    for (int k = a.size() - int(qstrlen(event.out)); k < a.size(); ++k)
        out << (signature[k] == QLatin1Char('v') ? outVariant(a.at(k), before.at(k)) : a.at(k));
    m_bus.send(message.createReply(out));
}

void DBusShellWindows::revoke(qint32 cookie)
{
    // Looked up by cookie rather than index, because listeners of an earlier revoke may have
    // changed m_entries.
    const int i = indexOf(cookie);
    if (i < 0)
        return;
    // Marked revoked before removal, so holders of the shared window see it as gone.
    m_entries.at(i).window->revoke();
    m_entries.removeAt(i);
    // Emitted after removal, so windows() no longer lists it for the listeners.
    emit WindowRevoked(cookie);
}

void DBusShellWindows::agentGone(const QString& owner)
{
    // The name is no longer watched, so a later registration under it sets up a new watch.
    if (m_watcher)
        m_watcher->removeWatchedService(owner);
    // A new agent under the same name starts with a fresh Agent, free of any silence.
    m_agents.remove(owner);
    // Cookies are gathered first, because revoke changes m_entries.
    QList<qint32> cookies;
    for (const Entry& e : std::as_const(m_entries)) {
        if (e.owner == owner)
            cookies.append(e.cookie);
    }
    // Listeners may run the event loop, so look each window up again.
    for (qint32 cookie : std::as_const(cookies))
        revoke(cookie);
}

qint32 DBusShellWindows::nextCookie()
{
    do {
        // Counts up and wraps to 1 after the largest qint32, skipping cookies still in use.
        m_lastCookie = m_lastCookie == std::numeric_limits<qint32>::max() ? 1 : m_lastCookie + 1;
    } while (indexOf(m_lastCookie) >= 0);
    return m_lastCookie;
}

int DBusShellWindows::indexOf(qint32 cookie) const
{
    // A linear scan over at most MaxWindows entries.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).cookie == cookie)
            return i;
    }
    return -1;
}

} // namespace mlw::platform

namespace mlw::platform
{

std::unique_ptr<IShellWindows> makeShellWindows()
{
    // Uses the session bus; when that bus is not connected, the object exports nothing and lists
    // no windows.
    return std::make_unique<DBusShellWindows>(QDBusConnection::sessionBus());
}

} // namespace mlw::platform
