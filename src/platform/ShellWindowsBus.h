#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <span>

// The session-bus protocol between the program and the browser agents, as both
// sides need it: the names, the limits, and the methods of the two interfaces
// with their argument signatures. The interfaces themselves are the XML files
// docs/org.marlowen.ShellWindows1.xml and docs/org.marlowen.BrowserAgent1.xml,
// built in as resources and served as the objects' introspection data; a test
// keeps the method tables below in step with them.
namespace mlw::platform
{

// Command ids and flags of the browser status query.
inline constexpr qint32 OLECMDID_NEW = 2;
inline constexpr quint32 OLECMDF_SUPPORTED = 1;
inline constexpr quint32 OLECMDF_ENABLED = 2;

} // namespace mlw::platform

namespace mlw::platform::shellbus
{

inline constexpr char ServiceName[] = "org.marlowen.ShellWindows";
inline constexpr char ObjectPath[] = "/org/marlowen/ShellWindows";
inline constexpr char Interface[] = "org.marlowen.ShellWindows1";
inline constexpr char AgentPath[] = "/org/marlowen/BrowserAgent";
inline constexpr char AgentInterface[] = "org.marlowen.BrowserAgent1";

inline constexpr char ErrUnknownWindow[] = "org.marlowen.ShellWindows1.Error.UnknownWindow";
inline constexpr char ErrLimit[] = "org.marlowen.ShellWindows1.Error.LimitExceeded";

// Bounds that keep one agent from flooding the list.
inline constexpr int MaxWindows = 1024;
inline constexpr int MaxWindowsPerAgent = 256;

struct Method {
    const char* name;
    const char* in;  // signature of the call
    const char* out; // signature of the reply
};

// The methods of Interface. The twelve browser events follow the two window
// calls; each takes the window cookie first, and its arguments passed by
// reference are its last ones, which come back in the reply in the same order:
// an event's `out` is always the tail of its `in`.
inline constexpr Method WindowMethods[] = {
    {"RegisterWindow", "x", "i"},
    {"RevokeWindow", "i", ""},
    {"BeforeNavigate2", "ivvvvvvb", "vvvvvb"},
    {"DocumentComplete", "ivv", "v"},
    {"DownloadBegin", "i", ""},
    {"DownloadComplete", "i", ""},
    {"FileDownload", "ib", "b"},
    {"NavigateComplete2", "ivv", "v"},
    {"NavigateError", "ivvvvb", "vvvb"},
    {"NewWindow2", "ivb", "vb"},
    {"OnFullScreen", "ib", ""},
    {"ProgressChange", "iii", ""},
    {"TitleChange", "is", ""},
    {"WindowClosing", "ibb", "b"},
};
inline constexpr std::span<const Method> Events = std::span(WindowMethods).subspan(2);

// The methods of AgentInterface, at AgentPath of each agent.
inline constexpr Method AgentMethods[] = {
    {"QueryStatusWB", "ii", "u"},
};

// The method called `name` in `methods`, or null.
const Method* findMethod(std::span<const Method> methods, QStringView name);

// The introspection document of Interface or AgentInterface, as the XML file
// has it; empty for any other name.
QString introspectionDocument(const QString& interface);
// The <interface> element alone, as an object hands it to Qt D-Bus.
QString interfaceElement(const QString& interface);

} // namespace mlw::platform::shellbus
