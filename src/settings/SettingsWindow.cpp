/*
 * Keeps at most one settings window: the QPointer becomes null once the window, which deletes
 * itself on close, is destroyed, so the next call builds a new one.
 */
#include "SettingsWindow.h"

#include "core/WindowLook.h"
#include "frmConfig.h"

#include <QPointer>

namespace mlw
{

namespace
{
QPointer<frmConfig> g_window;
}

SettingsSignals& settingsSignals()
{
    static SettingsSignals s;
    return s;
}

frmConfig* settingsWindow()
{
    return g_window;
}

void ShowSettingsWindow()
{
    if (g_window) {
        g_window->raise();
        g_window->activateWindow();
        return;
    }
    g_window = new frmConfig;
    centreOnScreen(*g_window);
    g_window->show();
}

} // namespace mlw
