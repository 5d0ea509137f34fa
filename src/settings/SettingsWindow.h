#pragma once

namespace mlw
{

class frmConfig;

// "Settings...": shows the settings window, not modal; an open one is brought forward.
void ShowSettingsWindow();

// The open settings window, or null.
frmConfig* settingsWindow();

} // namespace mlw
