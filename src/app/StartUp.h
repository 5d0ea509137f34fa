#pragma once

namespace mlw
{

// The program's entry: sets everything up and returns; false when the process must
// end at once (another instance runs).
bool StartUp();
// The one way out. Mode 1 leaves the system hosts file as it is.
[[noreturn]] void ShutDown(short mode);

} // namespace mlw
