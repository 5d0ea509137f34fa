#pragma once

#include "Directories.h"

namespace mlw::platform
{

// Where the package puts the program: its executable's folder and the data files
// that a new program directory starts with.
struct InstalledLayout {
    QByteArray binDir;
    QByteArray defaultsDir;
};

// The program's own directory, and the Windows and system directories kept under
// <dataHome>/marlowen/windows, whose hosts entries link to the system hosts file. A
// folder whose hosts entry is not that link is reported empty (unknown).
//
// The program directory is the executable's folder when the user may write there (a
// build tree, a portable copy). An installed program (in the layout's folder, or in
// one the user may not write) keeps its files in <dataHome>/marlowen instead, which
// gets every installed data file that it lacks when first asked for.
class LinuxDirectories : public IDirectories
{
public:
    // `exe`: the executable's path; empty for the running one.
    LinuxDirectories(const QByteArray& dataHome, const QByteArray& hostsFile,
                     InstalledLayout installed = {}, QByteArray exe = {});

    QByteArray programDirectory() override;
    QByteArray executableDirectory() override;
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

    // Copies every data file (mlw_*.dat) of `from` that `to` lacks; files already there
    // stay.
    static void fillFrom(const QByteArray& from, const QByteArray& to);

private:
    // Makes the folders and both links; false when the folders cannot be made or the
    // link `link` (below the windows folder) does not lead to the hosts file.
    bool prepare(const QByteArray& link);
    QByteArray exePath() const;

    QByteArray m_data;
    QByteArray m_windows;
    QByteArray m_hostsFile;
    InstalledLayout m_installed;
    QByteArray m_exe;
    QByteArray m_program; // decided at the first call
};

} // namespace mlw::platform
