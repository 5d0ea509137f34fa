#include "ProtectedHosts.h"

#include "HostsWriter.h"
#include "LoopbackOnly.h"
#include "app/core/AppState.h"
#include "app/core/TextLines.h"

#include <QCoreApplication>
#include <QFile>

namespace mlw
{

bool WriteProtectedHosts()
{
    const AppState& s = appState();
    QByteArray content;
    QFile list(s.BlockListPath);
    if (list.open(QIODevice::ReadOnly)) {
        content.reserve(list.size() + list.size() / 16 + 64);
        LineReader reader(list);
        QByteArray line;
        for (;;) {
            QCoreApplication::processEvents();
            if (!reader.readLine(line))
                break;
            appendLoopbackOnly(content, line);
            content += CrLf;
        }
    }
    content += CrLf;
    content += "127.0.0.1 localhost";
    content += CrLf;
    // Read the path only now: an event handler may have changed it meanwhile.
    return replaceFileContent(appState().HostsPath, content);
}

} // namespace mlw
