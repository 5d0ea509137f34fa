#include "SettingsWindow.h"

namespace mlw
{

void ShowSettingsWindow()
{
    // The settings window (frmConfig) is shown here.
}

} // namespace mlw
