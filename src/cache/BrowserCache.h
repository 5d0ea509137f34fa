#pragma once

namespace mlw
{

// Empties the browser caches, reporting in the status window.
void ClearBrowserCache();

} // namespace mlw
