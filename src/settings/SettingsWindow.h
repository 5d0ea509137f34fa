#pragma once

namespace mlw
{

// "Settings...": shows the settings window, not modal.
void ShowSettingsWindow();

} // namespace mlw
