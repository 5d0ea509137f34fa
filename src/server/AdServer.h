#pragma once

namespace mlw
{

// Listens on port 80 while protection is on and UseServer is not 0.
void StartAdServer();
void StopAdServer();

} // namespace mlw
