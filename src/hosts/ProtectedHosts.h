#pragma once

namespace mlw
{

// Writes the protected hosts file at HostsPath: every line of the block list at
// BlockListPath with CR LF, an empty line, "127.0.0.1 localhost" and the machine's own
// lines below their marker (MachineLines.h). Pending events are
// handled between the lines. A block list that cannot be read ends the copy there.
// False when the hosts file could not be written in full (it then keeps its old content).
bool WriteProtectedHosts();

} // namespace mlw
