#pragma once

namespace mlw
{

class frmMenu;

// Connects the tray menu's items to their commands.
void connectMenuCommands(frmMenu& window);

// The commands of the tray menu ("Enabled" and "Disabled" are in Protection.h).
void menuContrib_Click();
void menuUpdate_Click();
void menuEdit_Click();
void menuRestore_Click();
void menuSettings_Click();
void menuAbout_Click();
void menuClose_Click();

} // namespace mlw
