#pragma once

#include <functional>

namespace mlw
{

// What the settings window's Save calls outside the window. By default the program's
// own routines; a test replaces them to watch them or to make one fail. The store
// steps report success with true.
struct ConfigActions {
    std::function<bool()> addStartupEntry;
    std::function<bool()> removeStartupEntry;
    std::function<bool()> saveSettings;
    std::function<void()> startAdServer;
    std::function<void()> stopAdServer;
};

ConfigActions& configActions();
// Back to the program's routines.
void resetConfigActions();

} // namespace mlw
