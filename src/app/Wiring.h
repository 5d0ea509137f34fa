#pragma once

class QObject;

namespace mlw
{

// Points the subsystems' hooks at the application's routines.
void installHooks();
// Ending from outside (SIGTERM, SIGINT, SIGHUP, the session's end) ends through
// ShutDown as the running path has decided; `app` owns the signal notifier.
void installEnding(QObject* app);

} // namespace mlw
