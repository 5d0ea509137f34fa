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
// False when a backup exists and could not be copied back; a backup that was copied
// back but could not be deleted counts as restored.
bool RestoreHostsFile();
// "# Marlowen", "127.0.0.1 localhost" and the machine's own lines below their marker
// (MachineLines.h). False when it could not be written in full.
bool WriteNeutralHosts();

} // namespace mlw
