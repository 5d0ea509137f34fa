/*
 * Holds lookups over the bus method tables and the interface XML read from Qt resources. A
 * compile-time check confirms that every event's reply signature is the tail of its call.
 */
#include "ShellWindowsBus.h"

#include <QFile>
#include <string_view>

namespace mlw::platform::shellbus
{

namespace
{

// Every event must take an 'i' cookie first and reply with a strictly shorter suffix of its
// arguments. For example, "ivb" with "vb" passes, while a reply as long as the call fails.
constexpr bool eventRepliesAreTails()
{
    for (const Method& m : Events) {
        const std::string_view in = m.in;
        const std::string_view out = m.out;
        if (in.empty() || in.front() != 'i' || out.size() >= in.size() ||
            in.substr(in.size() - out.size()) != out)
            return false;
    }
    return true;
}
// The program builds each reply from the tail of the call's arguments.
static_assert(eventRepliesAreTails());

} // namespace

const Method* findMethod(std::span<const Method> methods, QStringView name)
{
    for (const Method& m : methods) {
        if (name == QLatin1String(m.name))
            return &m;
    }
    return nullptr;
}

QString introspectionDocument(const QString& interface)
{
    if (interface != QLatin1String(Interface) && interface != QLatin1String(AgentInterface))
        return {};
    // Only the two known interface names reach this resource path, ":/dbus/<interface>.xml".
    QFile file(QStringLiteral(":/dbus/%1.xml").arg(interface));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString interfaceElement(const QString& interface)
{
    // The files hold one interface each, indented inside <node>.
    const QString document = introspectionDocument(interface);
    // The slice runs from the two-space indent through "</interface>" and its newline; a missing
    // part gives an empty string.
    const qsizetype begin = document.indexOf(QLatin1String("  <interface "));
    const QLatin1String close("</interface>\n");
    const qsizetype end = document.indexOf(close, begin);
    if (begin < 0 || end < 0)
        return {};
    return document.mid(begin, end + close.size() - begin);
}

} // namespace mlw::platform::shellbus
