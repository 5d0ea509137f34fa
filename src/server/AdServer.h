#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <chrono>

namespace mlw
{

class ReplacementServer;

// Listens on port 80 and, for HTTPS, on port 443 while protection is on and UseServer
// is not 0.
void StartAdServer();
void StopAdServer();

// The ports StartAdServer listens on (80 and 443; tests choose others, 0 for any free one).
void setAdServerPort(quint16 port);
void setAdServerTlsPort(quint16 port);
// The ports listened on now, 0 when not listening.
quint16 adServerPort();
quint16 adServerTlsPort();
// Connections accepted and not closed yet.
qsizetype adServerConnections();
// How often accepting paused for want of descriptors.
quint64 adServerAcceptPauses();
// How often HTTPS clients asked for this host name.
quint32 adServerHostNameCount(const QByteArray& host);
// The server object, made on first use and kept while the application runs: its
// signals tell what it answered.
ReplacementServer& adServer();
// Time after which a connection is closed whatever it still holds (tests).
void setAdServerDeadline(std::chrono::milliseconds deadline);

} // namespace mlw
