#pragma once

#include <QtGlobal>

#include <functional>

namespace mlw
{

// Listens on port 80 while protection is on and UseServer is not 0.
void StartAdServer();
void StopAdServer();

// The port StartAdServer listens on (80; tests choose another, 0 for any free one).
void setAdServerPort(quint16 port);
// The port listened on now, 0 when not listening.
quint16 adServerPort();
// Connections accepted and not closed yet.
qsizetype adServerConnections();
// Sees the size of every send call of a reply (tests).
void setAdServerSendObserver(std::function<void(qsizetype)> observer);

} // namespace mlw
