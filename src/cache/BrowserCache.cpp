#include "BrowserCache.h"

namespace mlw
{

void ClearBrowserCache() {}

} // namespace mlw
