#include "HostsFile.h"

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
    return false;
}
short BackupHostsFile()
{
    return 1;
}
void RestoreHostsFile() {}
void WriteNeutralHosts() {}

} // namespace mlw
