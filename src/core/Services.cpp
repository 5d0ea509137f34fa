/*
 * Returns the one Services, created empty on first call.
 */
#include "Services.h"

namespace mlw
{

Services& services()
{
    static Services s;
    return s;
}

} // namespace mlw
