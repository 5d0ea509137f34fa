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
// False when the neutral file could not be written in full.
bool WriteNeutralHosts();

} // namespace mlw
