#include "BlockListUpdate.h"

namespace mlw
{

void UpdateBlockList() {}

} // namespace mlw
