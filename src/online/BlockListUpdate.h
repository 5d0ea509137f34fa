#pragma once

namespace mlw
{

void UpdateBlockList();

} // namespace mlw
