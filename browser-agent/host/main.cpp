// The native messaging host of the browser extension: carries the browser's
// new windows to the program over the session bus. The browser starts it with
// the extension's origin as argument and talks on stdin/stdout; stdout carries
// nothing but messages.
#include "BrowserHost.h"
#include "NativeMessaging.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <unistd.h>

using namespace mlw::agent;

int main(int argc, char** argv)
{
    // Keep stdout for messages: nothing else may ever be written there.
    const int out = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    QCoreApplication app(argc, argv);
    NativeMessaging stream(STDIN_FILENO, out);
    BrowserHost host(QDBusConnection::sessionBus());
    if (!host.ready())
        qWarning("marlowen-browser-host: no session bus; every window opens");
    QObject::connect(&stream, &NativeMessaging::received, &host, &BrowserHost::handle);
    QObject::connect(&host, &BrowserHost::reply, &stream, [&](const QJsonObject& m) {
        if (!stream.send(m))
            QCoreApplication::quit();
    });
    // The browser closed the port: leave the bus, so the program revokes our windows.
    QObject::connect(&stream, &NativeMessaging::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return app.exec();
}
