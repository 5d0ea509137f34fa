#include "FileRegistry.h"

#include "AtomicFile.h"
#include "Environment.h"
#include "LinuxPlatform.h"
#include "PosixFiles.h"
#include "RegeditFormat.h"
#include "XdgPaths.h"

#include <QDateTime>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace mlw::platform
{

namespace
{

constexpr char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The command of a Run value: its text up to the first NUL, expanded for type 2.
QByteArray commandOf(const MemoryRegistry::Value& v)
{
    if (v.type != regtype::Sz && v.type != regtype::ExpandSz)
        return {};
    QByteArray text = v.data;
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    if (v.type == regtype::ExpandSz) {
        const std::uint32_t needed = expandEnvironmentStrings(text, nullptr, 0);
        expandEnvironmentStrings(text, &text, needed);
    }
    return text;
}

// Renames without ever replacing an existing file; a hard link where the file system
// cannot do that in one step.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

} // namespace

FileRegistry::FileRegistry(const QByteArray& configHome)
    : m_folder(configHome + "/marlowen"), m_file(m_folder + "/registry.reg"),
      m_autostart(configHome + "/autostart")
{
    load();
    mirrorRunKey();
}

void FileRegistry::load()
{
    QByteArray text;
    int error = 0;
    if (!posix::readFile(m_file, &text, &error)) {
        // A missing file is an empty registry; one that cannot be read must not be
        // replaced by what little this run knows.
        m_canSave = error == ENOENT || error == ENOTDIR;
        return;
    }
    int damaged = 0;
    if (parseRegedit(text, *this, &damaged))
        return;
    // A damaged file (a cut-off last line, a stray byte) keeps every well-formed key
    // and value; the original is set aside, and the store starts empty only when
    // nothing in it could be read.
    m_canSave = putAside();
    if (!m_canSave) {
        clear();
        return;
    }
    if (!root().values.isEmpty() || !root().subkeys.isEmpty())
        m_lastSaveOk = posix::writeFileAtomically(m_file, writeRegedit(*this), {.mode = 0600});
}

// Temporary files of saves that a kill cut short ("registry.reg.XXXXXX"). Called at
// the first save of a run: a second instance, which ends before saving anything,
// never takes the file that a running one is writing.
void FileRegistry::removeStaleTemporaries()
{
    if (m_staleRemoved)
        return;
    m_staleRemoved = true;
    posix::removeTemporariesOf(m_file);
}

bool FileRegistry::putAside()
{
    const QByteArray stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray target = m_file + ".corrupt-" + stamp;
        if (attempt > 0)
            target += '-' + QByteArray::number(attempt);
        if (renameNoReplace(m_file, target)) {
            m_corruptPath = target;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void FileRegistry::changed()
{
    if (m_canSave)
        removeStaleTemporaries();
    m_lastSaveOk = m_canSave && posix::makePath(m_folder) &&
                   posix::writeFileAtomically(m_file, writeRegedit(*this), {.mode = 0600});
    mirrorRunKey();
}

void FileRegistry::mirrorRunKey()
{
    QMap<QByteArray, QByteArray> commands;
    if (const Key* run = find(RunKey)) {
        for (const Value& v : run->values)
            commands.insert(v.name, commandOf(v));
    }
    m_autostart.sync(commands);
}

long FileRegistry::saved(long s) const
{
    return s == status::Success && !m_lastSaveOk ? status::AccessDenied : s;
}

long FileRegistry::createKey(Hkey parent, const QByteArray& subKey, std::uint32_t access,
                             Hkey* result)
{
    if (subKey.contains('\n'))
        return status::AccessDenied;
    m_lastSaveOk = true;
    const long s = saved(MemoryRegistry::createKey(parent, subKey, access, result));
    if (s == status::AccessDenied)
        MemoryRegistry::closeKey(*result);
    return s;
}

long FileRegistry::setValue(Hkey key, const QByteArray& name, std::uint32_t type,
                            const QByteArray& data)
{
    if (name.contains('\n'))
        return status::AccessDenied;
    m_lastSaveOk = true;
    return saved(MemoryRegistry::setValue(key, name, type, data));
}

long FileRegistry::deleteValue(Hkey key, const QByteArray& name)
{
    m_lastSaveOk = true;
    return saved(MemoryRegistry::deleteValue(key, name));
}

long FileRegistry::deleteKey(Hkey parent, const QByteArray& subKey)
{
    m_lastSaveOk = true;
    return saved(MemoryRegistry::deleteKey(parent, subKey));
}

std::unique_ptr<IRegistryStore> makeRegistryStore()
{
    return std::make_unique<FileRegistry>(xdg::configHome());
}

} // namespace mlw::platform
