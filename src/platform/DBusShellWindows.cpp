#include "DBusShellWindows.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QThread>
#include <QVarLengthArray>
#include <limits>

namespace mlw::platform
{

namespace
{

constexpr char ErrInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char ErrUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char ErrUnknownWindow[] = "org.marlowen.ShellWindows1.Error.UnknownWindow";
constexpr char ErrLimit[] = "org.marlowen.ShellWindows1.Error.LimitExceeded";

// Input signatures of the twelve browser events (the window cookie first).
struct EventSignature {
    const char* member;
    const char* signature;
};
constexpr EventSignature EventSignatures[] = {
    {"BeforeNavigate2", "ivvvvvvb"}, {"DocumentComplete", "ivv"}, {"DownloadBegin", "i"},
    {"DownloadComplete", "i"},       {"FileDownload", "ib"},      {"NavigateComplete2", "ivv"},
    {"NavigateError", "ivvvvb"},     {"NewWindow2", "ivb"},       {"OnFullScreen", "ib"},
    {"ProgressChange", "iii"},       {"TitleChange", "is"},       {"WindowClosing", "ibb"},
};

const char* eventSignature(const QString& member)
{
    for (const EventSignature& e : EventSignatures) {
        if (member == QLatin1String(e.member))
            return e.signature;
    }
    return nullptr;
}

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

} // namespace

// One registered window, seen from this side of the bus.
class DBusShellWindows::Window : public IWebBrowser2
{
public:
    Window(const QDBusConnection& bus, QString owner, qint32 cookie, qint64 hwnd)
        : m_bus(bus), m_owner(std::move(owner)), m_cookie(cookie), m_hwnd(hwnd)
    {
    }

    bool HWND(qint64& hwnd) const override
    {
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
        if (m_revoked || !m_bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(m_owner, QLatin1String(AgentPath),
                                                           QLatin1String(AgentInterface),
                                                           QStringLiteral("QueryStatusWB"));
        call << m_cookie << cmdID;
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, StatusTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u"))
            return false;
        flags = reply.arguments().at(0).toUInt();
        return true;
    }

    void revoke() { m_revoked = true; }

private:
    QDBusConnection m_bus;
    QString m_owner;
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

    QString introspect(const QString&) const override { return introspectionXml(); }

private:
    DBusShellWindows* m_owner;
};

DBusShellWindows::DBusShellWindows(const QDBusConnection& bus, QObject* parent)
    : IShellWindows(parent), m_bus(bus), m_object(std::make_unique<Object>(this))
{
    if (!m_bus.isConnected())
        return;
    m_exported = m_bus.registerVirtualObject(QLatin1String(ObjectPath), m_object.get());
    if (!m_exported)
        return;
    // Without the name agents cannot find us; the object still works by unique name.
    m_bus.registerService(QLatin1String(ServiceName));
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &DBusShellWindows::agentGone);
}

DBusShellWindows::~DBusShellWindows()
{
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
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") &&
        member == QLatin1String("Introspect")) {
        m_bus.send(message.createReply(
            QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection "
                           "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                           "introspect.dtd\">\n<node>\n") +
            introspectionXml() + QStringLiteral("</node>\n")));
        return;
    }
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(Interface)) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrUnknownMethod),
                                            QStringLiteral("No such interface")));
        return;
    }
    if (member == QLatin1String("RegisterWindow"))
        registerWindow(message);
    else if (member == QLatin1String("RevokeWindow"))
        revokeWindow(message);
    else if (eventSignature(member))
        deliverEvent(message);
    else
        m_bus.send(message.createErrorReply(QLatin1String(ErrUnknownMethod),
                                            QStringLiteral("No such method")));
}

void DBusShellWindows::registerWindow(const QDBusMessage& message)
{
    if (message.signature() != QLatin1String("x")) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrInvalidArgs),
                                            QStringLiteral("Expected (x hwnd)")));
        return;
    }
    const QString owner = message.service();
    int mine = 0;
    for (const Entry& e : std::as_const(m_entries))
        mine += e.owner == owner;
    if (m_entries.size() >= MaxWindows || mine >= MaxWindowsPerAgent) {
        m_bus.send(
            message.createErrorReply(QLatin1String(ErrLimit), QStringLiteral("Too many windows")));
        return;
    }
    if (m_watcher && !m_watcher->watchedServices().contains(owner)) {
        m_watcher->addWatchedService(owner);
        // An agent that left before the watch began would otherwise stay forever.
        QDBusConnectionInterface* bus = m_bus.interface();
        if (bus && !bus->isServiceRegistered(owner).value()) {
            m_watcher->removeWatchedService(owner);
            return;
        }
    }
    const qint32 cookie = nextCookie();
    const qint64 hwnd = message.arguments().at(0).toLongLong();
    m_entries.append(Entry{cookie, owner, std::make_shared<Window>(m_bus, owner, cookie, hwnd)});
    m_bus.send(message.createReply(QVariantList{cookie}));
    emit WindowRegistered(cookie);
}

void DBusShellWindows::revokeWindow(const QDBusMessage& message)
{
    const int i =
        message.signature() == QLatin1String("i") ? indexOf(message.arguments().at(0).toInt()) : -2;
    if (i == -2) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrInvalidArgs),
                                            QStringLiteral("Expected (i cookie)")));
        return;
    }
    if (i < 0 || m_entries.at(i).owner != message.service()) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrUnknownWindow),
                                            QStringLiteral("No such window of this agent")));
        return;
    }
    const qint32 cookie = m_entries.at(i).cookie;
    m_bus.send(message.createReply());
    revoke(cookie);
}

void DBusShellWindows::deliverEvent(const QDBusMessage& message)
{
    const QString member = message.member();
    const QLatin1String signature(eventSignature(member));
    const QVariantList in = message.arguments();
    if (message.signature() != signature) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrInvalidArgs),
                                            QStringLiteral("Expected (%1)").arg(signature)));
        return;
    }
    const int i = indexOf(in.at(0).toInt());
    if (i < 0 || m_entries.at(i).owner != message.service()) {
        m_bus.send(message.createErrorReply(QLatin1String(ErrUnknownWindow),
                                            QStringLiteral("No such window of this agent")));
        return;
    }
    // Unwrap the variant arguments; v[k] is the k-th one.
    QVarLengthArray<QVariant, 6> v;
    for (int k = 1; k < in.size(); ++k) {
        if (signature[k] != 'v')
            continue;
        v.append(qvariant_cast<QDBusVariant>(in.at(k)).variant());
        if (!isPlain(v.last())) {
            m_bus.send(message.createErrorReply(QLatin1String(ErrInvalidArgs),
                                                QStringLiteral("Variants hold simple values")));
            return;
        }
    }
    const QVarLengthArray<QVariant, 6> before = v;
    // Keeps the window alive while listeners run, even if it is revoked meanwhile.
    const std::shared_ptr<Window> w = m_entries.at(i).window;
    const QVariant& last = in.last();
    QVariantList out;
    if (member == QLatin1String("BeforeNavigate2")) {
        bool cancel = last.toBool();
        emit w->BeforeNavigate2(v[0], v[1], v[2], v[3], v[4], v[5], cancel);
        for (int k = 1; k < 6; ++k)
            out << outVariant(v[k], before[k]);
        out << cancel;
    } else if (member == QLatin1String("DocumentComplete")) {
        emit w->DocumentComplete(v[0], v[1]);
        out << outVariant(v[1], before[1]);
    } else if (member == QLatin1String("DownloadBegin")) {
        emit w->DownloadBegin();
    } else if (member == QLatin1String("DownloadComplete")) {
        emit w->DownloadComplete();
    } else if (member == QLatin1String("FileDownload")) {
        bool cancel = last.toBool();
        emit w->FileDownload(cancel);
        out << cancel;
    } else if (member == QLatin1String("NavigateComplete2")) {
        emit w->NavigateComplete2(v[0], v[1]);
        out << outVariant(v[1], before[1]);
    } else if (member == QLatin1String("NavigateError")) {
        bool cancel = last.toBool();
        emit w->NavigateError(v[0], v[1], v[2], v[3], cancel);
        for (int k = 1; k < 4; ++k)
            out << outVariant(v[k], before[k]);
        out << cancel;
    } else if (member == QLatin1String("NewWindow2")) {
        bool cancel = last.toBool();
        emit w->NewWindow2(v[0], cancel);
        out << outVariant(v[0], before[0]) << cancel;
    } else if (member == QLatin1String("OnFullScreen")) {
        emit w->OnFullScreen(in.at(1).toBool());
    } else if (member == QLatin1String("ProgressChange")) {
        emit w->ProgressChange(in.at(1).toInt(), in.at(2).toInt());
    } else if (member == QLatin1String("TitleChange")) {
        emit w->TitleChange(in.at(1).toString());
    } else if (member == QLatin1String("WindowClosing")) {
        bool cancel = last.toBool();
        emit w->WindowClosing(in.at(1).toBool(), cancel);
        out << cancel;
    }
    m_bus.send(message.createReply(out));
}

void DBusShellWindows::revoke(qint32 cookie)
{
    const int i = indexOf(cookie);
    if (i < 0)
        return;
    m_entries.at(i).window->revoke();
    m_entries.removeAt(i);
    emit WindowRevoked(cookie);
}

void DBusShellWindows::agentGone(const QString& owner)
{
    if (m_watcher)
        m_watcher->removeWatchedService(owner);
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
        m_lastCookie = m_lastCookie == std::numeric_limits<qint32>::max() ? 1 : m_lastCookie + 1;
    } while (indexOf(m_lastCookie) >= 0);
    return m_lastCookie;
}

QString DBusShellWindows::introspectionXml()
{
    return QStringLiteral(R"(  <interface name="org.marlowen.ShellWindows1">
    <method name="RegisterWindow">
      <arg name="hwnd" type="x" direction="in"/>
      <arg name="cookie" type="i" direction="out"/>
    </method>
    <method name="RevokeWindow">
      <arg name="cookie" type="i" direction="in"/>
    </method>
    <method name="BeforeNavigate2">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="pDisp" type="v" direction="in"/>
      <arg name="URL" type="v" direction="in"/>
      <arg name="Flags" type="v" direction="in"/>
      <arg name="TargetFrameName" type="v" direction="in"/>
      <arg name="PostData" type="v" direction="in"/>
      <arg name="Headers" type="v" direction="in"/>
      <arg name="Cancel" type="b" direction="in"/>
      <arg name="URL" type="v" direction="out"/>
      <arg name="Flags" type="v" direction="out"/>
      <arg name="TargetFrameName" type="v" direction="out"/>
      <arg name="PostData" type="v" direction="out"/>
      <arg name="Headers" type="v" direction="out"/>
      <arg name="Cancel" type="b" direction="out"/>
    </method>
    <method name="DocumentComplete">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="pDisp" type="v" direction="in"/>
      <arg name="URL" type="v" direction="in"/>
      <arg name="URL" type="v" direction="out"/>
    </method>
    <method name="DownloadBegin">
      <arg name="cookie" type="i" direction="in"/>
    </method>
    <method name="DownloadComplete">
      <arg name="cookie" type="i" direction="in"/>
    </method>
    <method name="FileDownload">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="Cancel" type="b" direction="in"/>
      <arg name="Cancel" type="b" direction="out"/>
    </method>
    <method name="NavigateComplete2">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="pDisp" type="v" direction="in"/>
      <arg name="URL" type="v" direction="in"/>
      <arg name="URL" type="v" direction="out"/>
    </method>
    <method name="NavigateError">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="pDisp" type="v" direction="in"/>
      <arg name="URL" type="v" direction="in"/>
      <arg name="Frame" type="v" direction="in"/>
      <arg name="StatusCode" type="v" direction="in"/>
      <arg name="Cancel" type="b" direction="in"/>
      <arg name="URL" type="v" direction="out"/>
      <arg name="Frame" type="v" direction="out"/>
      <arg name="StatusCode" type="v" direction="out"/>
      <arg name="Cancel" type="b" direction="out"/>
    </method>
    <method name="NewWindow2">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="ppDisp" type="v" direction="in"/>
      <arg name="Cancel" type="b" direction="in"/>
      <arg name="ppDisp" type="v" direction="out"/>
      <arg name="Cancel" type="b" direction="out"/>
    </method>
    <method name="OnFullScreen">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="FullScreen" type="b" direction="in"/>
    </method>
    <method name="ProgressChange">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="Progress" type="i" direction="in"/>
      <arg name="ProgressMax" type="i" direction="in"/>
    </method>
    <method name="TitleChange">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="Text" type="s" direction="in"/>
    </method>
    <method name="WindowClosing">
      <arg name="cookie" type="i" direction="in"/>
      <arg name="IsChildWindow" type="b" direction="in"/>
      <arg name="Cancel" type="b" direction="in"/>
      <arg name="Cancel" type="b" direction="out"/>
    </method>
  </interface>
)");
}

int DBusShellWindows::indexOf(qint32 cookie) const
{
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
    return std::make_unique<DBusShellWindows>(QDBusConnection::sessionBus());
}

} // namespace mlw::platform
