#include "Protection.h"

namespace mlw
{

void EnableProtection() {}
void DisableProtection() {}
void menuProton_Click() {}
void menuProtoff_Click() {}

} // namespace mlw
