#pragma once

#include "platform/ShellWindowsBus.h"

#include <QDBusConnection>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <memory>

class QDBusMessage;
class QDBusServiceWatcher;

namespace mlw::agent
{

// The agent side of the program's session-bus interface for one browser: each
// tab is a window. A tab is registered when it first asks for a new window (so
// an idle browser with many tabs uses no slots), and the least recently used
// tab gives way when the program's limit per agent is reached.
//
// From the browser:  {"type":"newwindow","tab":T,"popup":B[,"id":N][,"url":U]}
//                    {"type":"closed","tab":T}
// To the browser:    {"type":"answer","id":N,"cancel":B}   (for a newwindow with an id)
//
// Requests are handled one at a time: the status query for a new window arrives
// while its NewWindow2 waits, and must find that window's status.
class BrowserHost : public QObject
{
    Q_OBJECT
public:
    // The New command's flags: a pop-up is supported but not enabled.
    static constexpr quint32 StatusPopup = platform::OLECMDF_SUPPORTED;
    static constexpr quint32 StatusWindow = platform::OLECMDF_SUPPORTED | platform::OLECMDF_ENABLED;

    explicit BrowserHost(const QDBusConnection& bus, QObject* parent = nullptr);
    ~BrowserHost() override;

    // False when the agent object could not be exported (no bus).
    bool ready() const { return m_ready; }
    void handle(const QJsonObject& message);

signals:
    void reply(const QJsonObject& message);

private:
    class StatusObject;
    struct Request {
        bool close = false;
        qint64 tab = 0;
        bool popup = false;
        QString url;
        QJsonValue id;
        bool retried = false;
    };
    struct Tab {
        qint32 cookie = 0;
        quint64 used = 0;
    };

    void next();
    void done(const Request& r, bool cancel);
    void registerTab(const Request& r);
    void newWindow(const Request& r, qint32 cookie);
    qint64 leastRecentlyUsed() const;
    bool knows(qint32 cookie) const;
    quint32 status(qint32 cookie) const;
    template <typename Done>
    void call(const QString& member, const QVariantList& args, Done finished);

    QDBusConnection m_bus;
    std::unique_ptr<StatusObject> m_object;
    QDBusServiceWatcher* m_watcher = nullptr;
    QList<Request> m_queue;
    QHash<qint64, Tab> m_tabs;
    quint64 m_clock = 0;
    bool m_busy = false;
    bool m_ready = false;
    // The window whose NewWindow2 is waiting, and the status it reports.
    qint32 m_askingCookie = 0;
    quint32 m_askingStatus = StatusWindow;
};

} // namespace mlw::agent
