#include "ConfigActions.h"

#include "SettingsStore.h"
#include "server/AdServer.h"

#include <type_traits>

namespace mlw
{

namespace
{

// A store routine that returns a result code fails with a non-zero code; one that
// returns nothing cannot fail.
template <class Routine> std::function<bool()> storeStep(Routine routine)
{
    return [routine] {
        if constexpr (std::is_void_v<std::invoke_result_t<Routine>>) {
            routine();
            return true;
        } else {
            return routine() == 0;
        }
    };
}

ConfigActions programActions()
{
    return ConfigActions{storeStep(&AddStartupEntry), storeStep(&RemoveStartupEntry),
                         storeStep(&SaveSettings), &StartAdServer, &StopAdServer};
}

ConfigActions g_actions = programActions();

} // namespace

ConfigActions& configActions()
{
    return g_actions;
}

void resetConfigActions()
{
    g_actions = programActions();
}

} // namespace mlw
