#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace mlw
{

class frmHosts;

// The editor's right-click menu and its remove item (the app's are the menu window's
// menuMain2 and menuERemove). None: a menu of its own.
struct EditorMenu {
    QMenu* menu = nullptr;
    QAction* removeItem = nullptr;
};

// "Edit hosts...": tells the user to update first when there is no block list;
// otherwise loads the block list into the editor and shows it, not modal.
void OpenHostsEditor(const EditorMenu& menu = {});

// The open editor, or null.
frmHosts* hostsEditor();

// Tells when the editor saved the block list (also when saving failed: the list
// file may have changed part way).
class EditorSignals : public QObject
{
    Q_OBJECT
signals:
    void blockListSaved();
};
EditorSignals& editorSignals();

} // namespace mlw
