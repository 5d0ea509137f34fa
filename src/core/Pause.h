#pragma once

namespace mlw
{

// Waits at least `seconds` while every event of the program is handled.
void Pause(double seconds);

} // namespace mlw
