#pragma once

namespace mlw
{

void EnableProtection();
void DisableProtection();
// The menu commands "Enabled" and "Disabled".
void menuProton_Click();
void menuProtoff_Click();

} // namespace mlw
