#pragma once

#include "platform/clsOS.h"

namespace mlw
{

// The program's one system identification, made on first use from services().version.
platform::clsOS& OS();
// Forgets it, so the next use identifies the system again (tests).
void resetOS();

} // namespace mlw
