#include "AdServer.h"

#include "ReplacementServer.h"
#include "app/core/AppState.h"

#include <QCoreApplication>
#include <QPointer>

namespace mlw
{

namespace
{

quint16 g_port = 80;
QPointer<ReplacementServer> g_server;

// Lives as long as the application; connections in progress outlast StopAdServer.
ReplacementServer& server()
{
    if (!g_server)
        g_server = new ReplacementServer(QCoreApplication::instance());
    return *g_server;
}

} // namespace

void StartAdServer()
{
    if (appState().UseServer != 0)
        server().listen(g_port);
}

void StopAdServer()
{
    if (g_server)
        g_server->stop();
}

void setAdServerPort(quint16 port)
{
    g_port = port;
}

quint16 adServerPort()
{
    return g_server ? g_server->port() : 0;
}

qsizetype adServerConnections()
{
    return g_server ? g_server->openConnections() : 0;
}

void setAdServerSendObserver(std::function<void(qsizetype)> observer)
{
    server().sendObserver = std::move(observer);
}

} // namespace mlw
