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
// "# Marlowen", "127.0.0.1 localhost" and the machine's own lines below their marker
// (MachineLines.h). False when it could not be written in full.
bool WriteNeutralHosts();

} // namespace mlw
