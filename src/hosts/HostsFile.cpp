#include "HostsFile.h"

#include "HostsWriter.h"
#include "app/core/AppState.h"

#include <QFileInfo>

namespace mlw
{

QByteArray WindowsDirectory()
{
    return {};
}
QByteArray SystemDirectory()
{
    return {};
}
void LocateHostsFile() {}
bool BackupExists()
{
    return false;
}
bool BlockListExists()
{
    const QFileInfo info(appState().BlockListPath);
    return info.isFile();
}
short BackupHostsFile()
{
    return 1;
}
void RestoreHostsFile() {}
bool WriteNeutralHosts()
{
    return replaceFileContent(appState().HostsPath, "# Marlowen\r\n127.0.0.1 localhost\r\n");
}

} // namespace mlw
