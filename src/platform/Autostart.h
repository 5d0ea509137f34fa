#pragma once

#include <QByteArray>
#include <QMap>

namespace mlw::platform
{

// Reflects "start with the session" commands as XDG autostart entries
// (<folder>/<name>.desktop). Entries carry a mark, and only marked or absent files are
// written or removed, so a user's own entry of the same name is never touched.
class AutostartMirror
{
public:
    explicit AutostartMirror(const QByteArray& folder) : m_folder(folder) {}

    // Makes the folder hold exactly these commands (value name -> command line);
    // entries of names that were synced before and are gone now are removed.
    void sync(const QMap<QByteArray, QByteArray>& commands);

    QByteArray folder() const { return m_folder; }

    // The file name for a value name: bytes that cannot stand in a file name, '%' and
    // a leading '.' are written as %XX. Empty when no file name can be made.
    static QByteArray fileName(const QByteArray& valueName);
    // The Exec line that runs `program` (one path, spaces allowed).
    static QByteArray execLine(const QByteArray& program);
    static QByteArray entry(const QByteArray& valueName, const QByteArray& program);
    static bool isMarked(const QByteArray& contents);

private:
    enum class Found { Absent, Same, Ours, Foreign };
    static Found look(const QByteArray& path, const QByteArray& wanted);

    QByteArray m_folder;
    QMap<QByteArray, QByteArray> m_synced; // file name -> contents written
};

} // namespace mlw::platform
