#pragma once

namespace mlw
{

// The program's entry: sets everything up and returns; false when the process must
// end at once (another instance runs).
bool StartUp();
// The one way out. Mode 1 leaves the system hosts file as it is.
[[noreturn]] void ShutDown(short mode);

// A path that has decided how it will end (Restore, a failed start) says so before it
// shows its message; an ending from outside (a signal, the session's end) then ends
// the same way. Until then that is ShutDown(0), as Exit does.
void decideShutDownMode(short mode);
[[noreturn]] void ShutDownFromOutside();

} // namespace mlw
