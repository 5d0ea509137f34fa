#pragma once

#include "Autostart.h"
#include "MemoryRegistry.h"

namespace mlw::platform
{

// The registry of the current user, kept in <configHome>/marlowen/registry.reg
// (REGEDIT4) and rewritten atomically after every change. The values of the Run key
// are reflected as autostart entries in <configHome>/autostart.
class FileRegistry : public MemoryRegistry
{
public:
    explicit FileRegistry(const QByteArray& configHome);

    QByteArray filePath() const { return m_file; }
    // Where an unreadable file was put aside on loading; empty if none was.
    QByteArray corruptPath() const { return m_corruptPath; }
    // False when the file on disk must be left alone (it could not be read, or could
    // not be put aside); changes then stay in memory and are reported as failures.
    bool canSave() const { return m_canSave; }

    // A change that cannot be saved reports AccessDenied (the change stays in memory
    // and is saved with the next change that can be). Names with a line feed cannot
    // be written in the file and are refused the same way.
    long createKey(Hkey parent, const QByteArray& subKey, std::uint32_t access,
                   Hkey* result) override;
    long setValue(Hkey key, const QByteArray& name, std::uint32_t type,
                  const QByteArray& data) override;
    long deleteValue(Hkey key, const QByteArray& name) override;
    long deleteKey(Hkey parent, const QByteArray& subKey) override;

protected:
    void changed() override;

private:
    void load();
    bool putAside();
    void removeStaleTemporaries();
    void mirrorRunKey();
    long saved(long status) const;

    QByteArray m_folder;
    QByteArray m_file;
    QByteArray m_corruptPath;
    bool m_canSave = true;
    bool m_lastSaveOk = true;
    bool m_staleRemoved = false;
    AutostartMirror m_autostart;
};

} // namespace mlw::platform
