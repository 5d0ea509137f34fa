#pragma once

class QObject;

namespace mlw
{

// Connects what the subsystems report to what the application does about it. Once
// however often it is called; the menu window's control is connected as it is now.
void connectSubsystems();
// Ending from outside (SIGTERM, SIGINT, SIGHUP, the session's end) ends through
// ShutDown as the running path has decided; `app` owns the signal notifier.
void installEnding(QObject* app);

} // namespace mlw
