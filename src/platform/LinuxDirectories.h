#pragma once

#include "Directories.h"

namespace mlw::platform
{

// The program's own directory, and the Windows and system directories kept under
// <dataHome>/marlowen/windows, whose hosts entries link to the system hosts file. A
// folder whose hosts entry is not that link is reported empty (unknown).
class LinuxDirectories : public IDirectories
{
public:
    LinuxDirectories(const QByteArray& dataHome, const QByteArray& hostsFile);

    QByteArray programDirectory() override;
    QByteArray exeName() override;
    QByteArray exeSuffix() override { return {}; }
    QByteArray windowsDirectory() override;
    QByteArray systemDirectory() override;

    // Splits an executable's path into its folder (no trailing '/' except at the root)
    // and its file name.
    static void splitExePath(const QByteArray& path, QByteArray* folder, QByteArray* name);
    // Makes `link` a symbolic link to `target`: created when absent, re-pointed when it
    // points elsewhere; anything that is not a symbolic link is left alone.
    static bool pointLink(const QByteArray& link, const QByteArray& target);

private:
    // Makes the folders and both links; false when the folders cannot be made or the
    // link `link` (below the windows folder) does not lead to the hosts file.
    bool prepare(const QByteArray& link);

    QByteArray m_windows;
    QByteArray m_hostsFile;
};

} // namespace mlw::platform
