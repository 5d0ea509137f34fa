#pragma once

#include <QByteArray>
#include <QString>

namespace mlw
{

enum class UpdateResult {
    Failed,        // the list was not fetched; the user was told
    Updated,       // the new list is in the block list file
    RestartNeeded, // a first run: the user was told the program restarts
};

// "Update hosts...": fetches the block list from the update server into the block list
// file. What follows (protection rebuilt, the program ended) is the caller's.
UpdateResult UpdateBlockList();

// Downloads `sSourceUrl` into `sLocalFile`, replacing it; true on success. A failure
// leaves the file as it was.
bool DownloadFile(const QByteArray& sSourceUrl, const QString& sLocalFile);

// The build's UpdateUrl when set, else "http://" + UpdateServerHost + "/mlw_data/hosts.dat"
QByteArray blockListUrl();

} // namespace mlw
