#include "HostsEditor.h"

#include "BlockList.h"
#include "HostListModel.h"
#include "HostsFile.h"
#include "app/core/AppState.h"
#include "app/core/Dialogs.h"
#include "app/core/WindowLook.h"
#include "frmHosts.h"

#include <QPointer>

namespace mlw
{

namespace
{
QPointer<frmHosts> g_editor;
std::function<EditorMenu()> g_menuSource;
} // namespace

frmHosts* hostsEditor()
{
    return g_editor;
}

void setEditorMenuSource(std::function<EditorMenu()> source)
{
    g_menuSource = std::move(source);
}

void OpenHostsEditor()
{
    if (!BlockListExists()) {
        showMessage(QStringLiteral("You need to update your hosts file first."),
                    MsgIcon::Information);
        return;
    }
    const bool wasOpen = g_editor;
    if (!wasOpen) {
        g_editor = new frmHosts;
        if (g_menuSource) {
            const EditorMenu m = g_menuSource();
            g_editor->setContextMenu(m.menu, m.removeItem);
        }
        centreOnScreen(*g_editor);
    }
    frmHosts& w = *g_editor;
    w.setWindowTitle(QString::fromLatin1(AppTitle) + QStringLiteral(" -- Loading hosts..."));
    w.show();
    if (wasOpen)
        w.raise();
    w.rows()->setRows(ReadBlockList());
    w.setCountCaption();
}

} // namespace mlw
