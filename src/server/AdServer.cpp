/*
 * Keeps one ReplacementServer per application behind free functions. The ports to use are stored
 * until StartAdServer, and each query returns 0 while no server exists.
 */
#include "AdServer.h"

#include "ReplacementServer.h"
#include "core/AppState.h"

#include <QCoreApplication>
#include <QPointer>

namespace mlw
{

namespace
{

quint16 g_port = 80;
quint16 g_tlsPort = 443;
// QPointer turns null when the application deletes the server, so the queries then report 0 and
// adServer() makes a new one.
QPointer<ReplacementServer> g_server;

} // namespace

// Lives as long as the application; connections in progress outlast StopAdServer.
ReplacementServer& adServer()
{
    if (!g_server)
        g_server = new ReplacementServer(QCoreApplication::instance());
    return *g_server;
}

void StartAdServer()
{
    // A listen on a port already open is ignored, so a port set while listening applies only after
    // StopAdServer.
    if (appState().UseServer != 0)
        adServer().listen(g_port, g_tlsPort);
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

void setAdServerTlsPort(quint16 port)
{
    g_tlsPort = port;
}

quint16 adServerPort()
{
    return g_server ? g_server->port() : 0;
}

quint16 adServerTlsPort()
{
    return g_server ? g_server->tlsPort() : 0;
}

quint64 adServerAcceptPauses()
{
    return g_server ? g_server->acceptPauses() : 0;
}

quint32 adServerHostNameCount(const QByteArray& host)
{
    if (!g_server)
        return 0;
    const auto& names = g_server->blockedHostNames();
    // Looked up byte for byte, while the server stores names lower-cased, so an upper-case query
    // never matches.
    const auto it = names.find(host.toStdString());
    return it == names.end() ? 0 : it->second;
}

qsizetype adServerConnections()
{
    return g_server ? g_server->openConnections() : 0;
}

void setAdServerDeadline(std::chrono::milliseconds deadline)
{
    // Creates the server if needed; each connection keeps the deadline in force when it was
    // accepted.
    adServer().deadline = deadline;
}

} // namespace mlw
