#include "HostsEditor.h"

#include "HostsFile.h"
#include "app/core/Dialogs.h"

namespace mlw
{

void OpenHostsEditor()
{
    if (!BlockListExists()) {
        showMessage(QStringLiteral("You need to update your hosts file first."),
                    MsgIcon::Information);
        return;
    }
    // The editor window (frmHosts) is loaded and shown here.
}

} // namespace mlw
