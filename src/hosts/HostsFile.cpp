#include "HostsFile.h"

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
    const QString& path = appState().BlockListPath;
    return !path.isEmpty() && QFileInfo(path).isFile();
}
short BackupHostsFile()
{
    return 1;
}
void RestoreHostsFile() {}
void WriteNeutralHosts() {}

} // namespace mlw
