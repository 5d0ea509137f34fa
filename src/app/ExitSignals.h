#pragma once

#include <functional>

class QObject;

namespace mlw
{

// Calls `onEnd` from the event loop when the process gets SIGTERM, SIGINT or SIGHUP.
// The signal handler only writes a byte into a pipe; everything else runs later on
// the user-interface thread. Installed once per process; `parent` owns the notifier.
bool installExitSignals(QObject* parent, std::function<void()> onEnd);

// Calls `onEnd` when the application quits, as it does when the desktop session
// really ends (not when the session only asks to save data: a logout can be cancelled).
void installSessionEnd(std::function<void()> onEnd);

} // namespace mlw
