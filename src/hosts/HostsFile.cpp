#include "HostsFile.h"

#include "HostsWriter.h"
#include "MachineLines.h"
#include "core/AppState.h"
#include "core/Services.h"
#include "core/SharedOS.h"
#include "core/TextLines.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace mlw
{

namespace
{

// The platform reports its directories into a buffer of 255 characters.
constexpr qsizetype DirectoryBufferSize = 255;

QByteArray fromDirectoryBuffer(QByteArray text)
{
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    if (text.size() >= DirectoryBufferSize)
        return {}; // did not fit
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

// The name a directory search finds for `path`: the file must exist as an ordinary
// file (a link to one counts) and must not be hidden; empty when nothing is found.
QString searchedName(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile() || info.fileName().startsWith(QLatin1Char('.')))
        return {};
    return info.fileName();
}

bool presentInProgramDirectory(const QString& storedPath)
{
    const QString name = searchedName(storedPath);
    if (name.isEmpty() || !services().directories)
        return false;
    const QString found = QString::fromLocal8Bit(services().directories->programDirectory()) +
                          QLatin1Char('/') + name;
    return found.compare(storedPath, Qt::CaseInsensitive) == 0;
}

// Appends every line of `source` to `out`, each followed by CR LF. False when the
// source could not be opened or read.
template <typename Sink> bool copyLines(const QString& source, Sink&& out)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    LineReader reader(in);
    QByteArray line;
    while (reader.readLine(line)) {
        if (!out(line + CrLf))
            return false;
    }
    return !reader.error();
}

const QByteArray NeutralHosts = QByteArray("# Marlowen") + CrLf + "127.0.0.1 localhost" + CrLf;

} // namespace

QByteArray WindowsDirectory()
{
    return services().directories ? fromDirectoryBuffer(services().directories->windowsDirectory())
                                  : QByteArray();
}

QByteArray SystemDirectory()
{
    return services().directories ? fromDirectoryBuffer(services().directories->systemDirectory())
                                  : QByteArray();
}

void LocateHostsFile()
{
    const QByteArray name = OS().OS_Name();
    QByteArray dir;
    QByteArray file;
    if (name == "Windows XP" || name == "Windows 2000") {
        dir = SystemDirectory();
        file = "/drivers/etc/hosts";
    } else if (name == "Windows ME" || name == "Windows 98 SE" || name == "Windows 98") {
        dir = WindowsDirectory();
        file = "/hosts";
    }
    // Without its directory the name would point below the file system's root.
    appState().HostsPath = dir.isEmpty() ? QString() : QString::fromLocal8Bit(dir + file);
}

bool BackupExists()
{
    return presentInProgramDirectory(appState().BackupPath);
}

bool BlockListExists()
{
    return presentInProgramDirectory(appState().BlockListPath);
}

short BackupHostsFile()
{
    const AppState& s = appState();
    if (searchedName(s.HostsPath).compare(QLatin1String("hosts"), Qt::CaseInsensitive) != 0)
        return 1;
    // The copy goes to a temporary file that becomes the backup only when complete, so
    // a failed copy never leaves a cut-short backup that later starts would trust.
    QSaveFile backup(s.BackupPath);
    if (!backup.open(QIODevice::WriteOnly))
        return 1;
    const bool copied = copyLines(
        s.HostsPath, [&](const QByteArray& bytes) { return backup.write(bytes) == bytes.size(); });
    if (!copied) {
        backup.cancelWriting();
        return 1;
    }
    return backup.commit() ? 0 : 1;
}

bool RestoreHostsFile()
{
    const AppState& s = appState();
    if (!BackupExists())
        return true;
    // The whole backup is read before the hosts file is touched: a backup that cannot
    // be read leaves the hosts file as it is.
    QByteArray content;
    const bool read = copyLines(s.BackupPath, [&](const QByteArray& bytes) {
        content += bytes;
        return true;
    });
    if (!read || !replaceFileContent(s.HostsPath, content))
        return false;
    QFile::remove(s.BackupPath);
    return true;
}

bool WriteNeutralHosts()
{
    return replaceFileContent(appState().HostsPath, NeutralHosts + MachineTrailer(NeutralHosts));
}

} // namespace mlw
