/*
 * Holds the single Hooks instance and wraps each hook in a caller that first checks it is set; an
 * unset protectionOn reads as false.
 */
#include "Hooks.h"

namespace mlw
{

Hooks& hooks()
{
    static Hooks h;
    return h;
}

void callEnableProtection()
{
    if (hooks().enableProtection)
        hooks().enableProtection();
}

void callDisableProtection()
{
    if (hooks().disableProtection)
        hooks().disableProtection();
}

// The mode goes unchanged to whatever handler the application installed.
void callShutDown(short mode)
{
    if (hooks().shutDown)
        hooks().shutDown(mode);
}

bool isProtectionOn()
{
    return hooks().protectionOn ? hooks().protectionOn() : false;
}

void callTrayModifyTip(const QByteArray& tip)
{
    if (hooks().trayModifyTip)
        hooks().trayModifyTip(tip);
}

void callSetBrowserEventsEnabled(bool enabled)
{
    if (hooks().setBrowserEventsEnabled)
        hooks().setBrowserEventsEnabled(enabled);
}

} // namespace mlw
