#pragma once

#include <functional>

class QAction;
class QMenu;

namespace mlw
{

class frmHosts;

// "Edit hosts...": tells the user to update first when there is no block list;
// otherwise loads the block list into the editor and shows it, not modal.
void OpenHostsEditor();

// The open editor, or null.
frmHosts* hostsEditor();

// Where the editor finds its right-click menu and remove item when it opens (the app
// hands it the menu window's menuMain2 and menuERemove). Unset: a menu of its own.
struct EditorMenu {
    QMenu* menu = nullptr;
    QAction* removeItem = nullptr;
};
void setEditorMenuSource(std::function<EditorMenu()> source);

} // namespace mlw
