#pragma once

#include <QObject>

namespace mlw
{

class frmConfig;

// Tells when Save has set UseServer, the first thing it stores: the tray tip shows it.
class SettingsSignals : public QObject
{
    Q_OBJECT
signals:
    void useServerSaved();
};
SettingsSignals& settingsSignals();

// "Settings...": shows the settings window, not modal; an open one is brought forward.
void ShowSettingsWindow();

// The open settings window, or null.
frmConfig* settingsWindow();

} // namespace mlw
