#pragma once

#include <QByteArray>

namespace mlw
{

QByteArray WindowsDirectory();
QByteArray SystemDirectory();
void LocateHostsFile();
bool BackupExists();
bool BlockListExists();
short BackupHostsFile(); // 0 made, 1 not made
void RestoreHostsFile();
void WriteNeutralHosts();

} // namespace mlw
