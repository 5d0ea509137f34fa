#include "LinuxDirectories.h"

#include "AtomicFile.h"
#include "LinuxPlatform.h"
#include "PosixFiles.h"
#include "SafeDir.h"
#include "XdgPaths.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace mlw::platform
{

namespace
{

QByteArray runningExePath()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return {};
    QByteArray path(buffer, n);
    // The kernel marks an executable that was replaced while running.
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    return path;
}

QByteArray readLink(const QByteArray& link)
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink(link.constData(), buffer, PATH_MAX);
    return n < 0 ? QByteArray() : QByteArray(buffer, n);
}

} // namespace

LinuxDirectories::LinuxDirectories(const QByteArray& dataHome, const QByteArray& hostsFile,
                                   InstalledLayout installed, QByteArray exe)
    : m_data(dataHome + "/marlowen"), m_windows(m_data + "/windows"), m_hostsFile(hostsFile),
      m_installed(std::move(installed)), m_exe(std::move(exe))
{
}

QByteArray LinuxDirectories::exePath() const
{
    return m_exe.isEmpty() ? runningExePath() : m_exe;
}

void LinuxDirectories::splitExePath(const QByteArray& path, QByteArray* folder, QByteArray* name)
{
    const qsizetype slash = path.lastIndexOf('/');
    *folder = slash <= 0 ? QByteArray(slash == 0 ? "/" : "") : path.left(slash);
    *name = path.mid(slash + 1);
}

QByteArray LinuxDirectories::executableDirectory()
{
    QByteArray folder, name;
    splitExePath(exePath(), &folder, &name);
    return folder;
}

QByteArray LinuxDirectories::programDirectory()
{
    if (!m_program.isEmpty())
        return m_program;
    const QByteArray folder = executableDirectory();
    // The package's folder counts as installed even for root, who may write there:
    // data files never go into /usr/bin.
    const bool installed =
        folder.isEmpty() || folder == m_installed.binDir || ::access(folder.constData(), W_OK) != 0;
    if (!installed) {
        m_program = folder;
        return m_program;
    }
    m_program = m_data;
    // A folder that cannot be made shows when its files cannot be written.
    if (posix::makePath(m_program) && !m_installed.defaultsDir.isEmpty())
        fillFrom(m_installed.defaultsDir, m_program);
    return m_program;
}

void LinuxDirectories::fillFrom(const QByteArray& from, const QByteArray& to)
{
    Fd source = openDirBelow(from, {});
    if (!source.valid())
        return;
    for (const QByteArray& name : listNames(source.get())) {
        // Only the program's data files: the folder holds other installed files too.
        if (!name.startsWith("mlw_") || !name.endsWith(".dat"))
            continue;
        struct stat st;
        const QByteArray target = to + '/' + name;
        if (!statRegular(source.get(), name, &st) || ::lstat(target.constData(), &st) == 0 ||
            errno != ENOENT)
            continue;
        QByteArray contents;
        if (posix::readFile(from + '/' + name, &contents))
            posix::writeFileAtomically(target, contents, {.mode = 0644});
    }
}

// The executable suffix is empty here, so the whole file name is the name without it.
QByteArray LinuxDirectories::exeName()
{
    QByteArray folder, name;
    splitExePath(exePath(), &folder, &name);
    return name;
}

bool LinuxDirectories::pointLink(const QByteArray& link, const QByteArray& target)
{
    struct stat st;
    if (::lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            return false;
        if (readLink(link) == target)
            return true;
        // Re-point through a new link renamed over the old one, so the entry never
        // goes missing. The new link gets a name that nothing else holds.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray temp =
                link + ".new-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt);
            if (::symlink(target.constData(), temp.constData()) != 0) {
                if (errno == EEXIST)
                    continue;
                return false;
            }
            if (::rename(temp.constData(), link.constData()) == 0)
                return true;
            ::unlink(temp.constData());
            return false;
        }
        return false;
    }
    return errno == ENOENT && ::symlink(target.constData(), link.constData()) == 0;
}

bool LinuxDirectories::prepare(const QByteArray& link)
{
    if (!posix::makePath(m_windows + "/system32/drivers/etc"))
        return false;
    // Both links are made whichever folder is asked for.
    const bool windowsLink = pointLink(m_windows + "/hosts", m_hostsFile);
    const bool systemLink = pointLink(m_windows + "/system32/drivers/etc/hosts", m_hostsFile);
    // Where the link cannot be made (a file of another kind sits there), the folder is
    // not given out: the hosts file found through it would not be the system's, and
    // protection would write that file instead. It is left as it is.
    return link == "hosts" ? windowsLink : systemLink;
}

QByteArray LinuxDirectories::windowsDirectory()
{
    return prepare("hosts") ? m_windows : QByteArray();
}

QByteArray LinuxDirectories::systemDirectory()
{
    return prepare("system32/drivers/etc/hosts") ? m_windows + "/system32" : QByteArray();
}

std::unique_ptr<IDirectories> makeDirectories(const PlatformConfig& config)
{
    return std::make_unique<LinuxDirectories>(
        xdg::dataHome(), QFile::encodeName(config.hostsFile),
        InstalledLayout{MLW_INSTALLED_BINDIR, MLW_INSTALLED_DEFAULTS});
}

} // namespace mlw::platform
