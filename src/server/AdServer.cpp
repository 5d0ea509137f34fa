#include "AdServer.h"

namespace mlw
{

void StartAdServer() {}
void StopAdServer() {}

} // namespace mlw
