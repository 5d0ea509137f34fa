#pragma once

#include <QByteArray>
#include <QString>

namespace mlw
{

// "Update hosts...": fetches the block list from the update server into the block list
// file, then restarts protection (or, on a first run, the program).
void UpdateBlockList();

// Downloads `sSourceUrl` into `sLocalFile`, replacing it; true on success. A failure
// leaves the file as it was.
bool DownloadFile(const QByteArray& sSourceUrl, const QString& sLocalFile);

// The build's UpdateUrl when set, else "http://" + UpdateServerHost + "/mlw_data/hosts.dat"
QByteArray blockListUrl();

} // namespace mlw
