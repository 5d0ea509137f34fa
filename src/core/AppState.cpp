/*
 * Holds the one AppState; resetAppState overwrites it with defaults.
 */
#include "AppState.h"

namespace mlw
{

namespace
{
AppState g_state;
}

AppState& appState()
{
    return g_state;
}

void resetAppState()
{
    g_state = AppState{};
}

} // namespace mlw
