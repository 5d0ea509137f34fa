#pragma once

namespace mlw
{

// "Contribute host...": shows the contribution window, not modal.
void ShowContributeWindow();

} // namespace mlw
