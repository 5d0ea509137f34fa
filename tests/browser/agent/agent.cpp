// A browser agent for tests: plays browser windows on the session bus, driven
// by commands on stdin, one per line; answers on stdout, one line each.
//
//   open <hwnd> [<status>|fail|hang]  -> "opened <n> <cookie>"  (n counts opens from 1)
//   status <n> <status>|fail|hang      -> "status <n>"
//   close <n>                         -> "closed <n>"
//   newwindow <n>                     -> "newwindow <n> cancel=<0|1> ppDisp=<text>"
//   navigate <n> <url>                -> "navigate <n> cancel=<0|1> url=<text>"
//   title <n> <text>                  -> "title <n>"
//   quit                              -> exits at once, leaving the bus
// A failed call answers "error <command> <n> <D-Bus error name>". Each status
// query that arrives is reported as "queried <n> <command id>". Commands run one
// after the other: the next starts when the answer to the last is out, so a
// script can be piped in whole; the agent ends after the last one at end of input.
#include "platform/ShellWindowsBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace
{

using namespace mlw::platform::shellbus;

struct Window {
    qint64 hwnd = 0;
    qint32 cookie = 0;
    QString status = QStringLiteral("3");
};

QMap<int, Window> windows;
QStringList queue;
bool busy = false;
bool inputEnded = false;

void command(const QString& line);

void next()
{
    while (!busy && !queue.isEmpty())
        command(queue.takeFirst());
    if (!busy && inputEnded)
        QCoreApplication::quit();
}

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int byCookie(qint32 cookie)
{
    for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
        if (it->cookie == cookie)
            return it.key();
    }
    return 0;
}

class StatusObject : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override
    {
        if (m.member() != QLatin1String("QueryStatusWB") || m.signature() != QLatin1String("ii"))
            return false;
        const int n = byCookie(m.arguments().at(0).toInt());
        say(QStringLiteral("queried %1 %2").arg(n).arg(m.arguments().at(1).toInt()));
        const QString status = n ? windows[n].status : QStringLiteral("fail");
        if (status == QLatin1String("hang"))
            return true; // never answers
        if (status == QLatin1String("fail"))
            bus.send(m.createErrorReply(QStringLiteral("org.marlowen.Test.Failed"), {}));
        else
            bus.send(m.createReply(QVariantList{QVariant::fromValue(status.toUInt())}));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// Sends a call without blocking, so status queries are answered meanwhile.
template <typename Done>
void call(const QString& what, int n, const QString& member, const QVariantList& args, Done done)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        QLatin1String(ServiceName), QLatin1String(ObjectPath), QLatin1String(Interface), member);
    m.setArguments(args);
    busy = true;
    auto* w = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m, 10000));
    QObject::connect(
        w, &QDBusPendingCallWatcher::finished, [what, n, done](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ErrorMessage)
                say(QStringLiteral("error %1 %2 %3").arg(what).arg(n).arg(reply.errorName()));
            else
                done(reply.arguments());
            busy = false;
            next();
        });
}

QVariant v(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}
QString unv(const QVariant& value)
{
    return qvariant_cast<QDBusVariant>(value).variant().toString();
}

void command(const QString& line)
{
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return;
    const QString cmd = w.at(0);
    const int n = w.value(1).toInt();
    const qint32 cookie = windows.value(n).cookie;
    if (cmd == QLatin1String("quit")) {
        std::fflush(stdout);
        _exit(0);
    } else if (cmd == QLatin1String("open")) {
        const int id = windows.isEmpty() ? 1 : windows.lastKey() + 1;
        windows[id].hwnd = w.value(1).toLongLong();
        if (w.size() > 2)
            windows[id].status = w.at(2);
        call(cmd, id, QStringLiteral("RegisterWindow"), {windows[id].hwnd},
             [id](const QVariantList& out) {
                 windows[id].cookie = out.value(0).toInt();
                 say(QStringLiteral("opened %1 %2").arg(id).arg(windows[id].cookie));
             });
    } else if (cmd == QLatin1String("status")) {
        windows[n].status = w.value(2);
        say(QStringLiteral("status %1").arg(n));
    } else if (cmd == QLatin1String("close")) {
        call(cmd, n, QStringLiteral("RevokeWindow"), {cookie}, [n](const QVariantList&) {
            windows.remove(n);
            say(QStringLiteral("closed %1").arg(n));
        });
    } else if (cmd == QLatin1String("newwindow")) {
        call(cmd, n, QStringLiteral("NewWindow2"), {cookie, v(QStringLiteral("popup")), false},
             [n](const QVariantList& out) {
                 say(QStringLiteral("newwindow %1 cancel=%2 ppDisp=%3")
                         .arg(n)
                         .arg(int(out.value(1).toBool()))
                         .arg(unv(out.value(0))));
             });
    } else if (cmd == QLatin1String("navigate")) {
        const QVariant url = v(w.value(2));
        call(cmd, n, QStringLiteral("BeforeNavigate2"),
             {cookie, v(QStringLiteral("frame")), url, v(0), v(QString()), v(QByteArray()),
              v(QString()), false},
             [n](const QVariantList& out) {
                 say(QStringLiteral("navigate %1 cancel=%2 url=%3")
                         .arg(n)
                         .arg(int(out.value(5).toBool()))
                         .arg(unv(out.value(0))));
             });
    } else if (cmd == QLatin1String("title")) {
        call(cmd, n, QStringLiteral("TitleChange"), {cookie, w.mid(2).join(QLatin1Char(' '))},
             [n](const QVariantList&) { say(QStringLiteral("title %1").arg(n)); });
    } else {
        say(QStringLiteral("error %1 0 unknown-command").arg(cmd));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    StatusObject status;
    if (!bus.isConnected() || !bus.registerVirtualObject(QLatin1String(AgentPath), &status)) {
        say(QStringLiteral("error start 0 no-bus"));
        return 1;
    }
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            inputEnded = true;
            next();
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            queue.append(line);
        }
        next();
    });
    say(QStringLiteral("ready %1").arg(bus.baseService()));
    return app.exec();
}
