#pragma once

namespace mlw
{

// Points the subsystems' hooks at the application's routines.
void installHooks();

} // namespace mlw
