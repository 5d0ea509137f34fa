/*
 * Opens the single hosts editor window. A guarded pointer tracks it, so once the window is
 * destroyed hostsEditor returns null. The next open then builds a fresh editor and loads it from
 * the block list file. editorSignals is a static notifier for saves.
 */
#include "HostsEditor.h"

#include "BlockList.h"
#include "HostListModel.h"
#include "HostsFile.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/WindowLook.h"
#include "frmHosts.h"

#include <QPointer>

namespace mlw
{

namespace
{
QPointer<frmHosts> g_editor;
} // namespace

EditorSignals& editorSignals()
{
    static EditorSignals s;
    return s;
}

frmHosts* hostsEditor()
{
    return g_editor;
}

void OpenHostsEditor(const EditorMenu& menu)
{
    // An open editor comes to the front as it is: reloading would drop unsaved edits.
    if (g_editor) {
        g_editor->show();
        g_editor->raise();
        g_editor->activateWindow();
        return;
    }
    if (!BlockListExists()) {
        showMessage(QStringLiteral("You need to update your hosts file first."),
                    MsgIcon::Information);
        return;
    }
    g_editor = new frmHosts;
    // Without a menu, the editor keeps its own.
    if (menu.menu)
        g_editor->setContextMenu(menu.menu, menu.removeItem);
    centreOnScreen(*g_editor);
    frmHosts& w = *g_editor;
    w.setWindowTitle(QString::fromLatin1(AppTitle) + QStringLiteral(" -- Loading hosts..."));
    // The window is shown before the possibly long read. setCountCaption runs only after the rows
    // are in.
    w.show();
    w.rows()->setRows(ReadBlockList());
    w.setCountCaption();
}

} // namespace mlw
