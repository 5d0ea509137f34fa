#pragma once

namespace mlw
{

class frmMenu;

// Connects the tray menu's items to their commands.
void connectMenuCommands(frmMenu& window);

} // namespace mlw
