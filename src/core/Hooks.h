#pragma once

#include <QByteArray>
#include <functional>

namespace mlw
{

// Calls from a subsystem up into the application, which sets them at start-up
// (dependencies between the libraries point one way). Unset hooks do nothing.
struct Hooks {
    std::function<void()> enableProtection;
    std::function<void()> disableProtection;
    std::function<void(short mode)> shutDown;
    // Whether protection is on now: the check mark of "Enabled" in the tray menu.
    std::function<bool()> protectionOn;
    std::function<void(const QByteArray& tip)> trayModifyTip;
    // The Enabled property of the browser event control on the menu window.
    std::function<void(bool enabled)> setBrowserEventsEnabled;
};

Hooks& hooks();

// Null-safe callers.
void callEnableProtection();
void callDisableProtection();
void callShutDown(short mode);
bool isProtectionOn();
void callTrayModifyTip(const QByteArray& tip);
void callSetBrowserEventsEnabled(bool enabled);

} // namespace mlw
