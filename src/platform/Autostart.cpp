/*
 * Turns a map of value names to program paths into desktop entry files in one folder, and keeps
 * that folder in step across calls. fileName gives each name its file name, and entry builds the
 * text with escapedString and execLine. sync writes each entry through writeFileAtomically. Before
 * writing or removing, look and isMarked decide whether a file may be touched: it must be absent,
 * already hold the wanted text, or carry the Mark line. m_synced remembers what the last sync
 * wrote, so unchanged entries are skipped and dropped ones removed.
 */
#include "Autostart.h"

#include "AtomicFile.h"
#include "PosixFiles.h"

#include <cerrno>
#include <unistd.h>

namespace mlw::platform
{

namespace
{

// Written as a line of its own in every entry; isMarked compares whole lines with it, so a file
// that only mentions it inside another line is not taken as ours.
constexpr char Mark[] = "X-Marlowen-Run=true";
// The usual limit for one path component; the ".desktop" suffix counts toward it.
constexpr qsizetype MaxFileName = 255;

// Escapes of the desktop entry string types.
QByteArray escapedString(const QByteArray& text)
{
    QByteArray out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    // Only a leading space becomes \s, so it is not read as whitespace around the value; spaces
    // further in stay as they are.
    if (out.startsWith(' '))
        out.replace(0, 1, "\\s");
    return out;
}

bool isReserved(char c)
{
    return QByteArray(" \t\n\"'\\><~|&;$*?#()`").contains(c);
}

} // namespace

QByteArray AutostartMirror::fileName(const QByteArray& valueName)
{
    if (valueName.isEmpty())
        return {};
    QByteArray out;
    for (qsizetype i = 0; i < valueName.size(); ++i) {
        const auto c = std::uint8_t(valueName[i]);
        // Example: "a/b" becomes "a%2Fb.desktop" and ".x" becomes "%2Ex.desktop"; a dot later in
        // the name stays, and bytes from 0x80 up pass unchanged.
        if (c < 0x20 || c == 0x7f || c == '/' || c == '%' || (i == 0 && c == '.'))
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        else
            out += char(c);
    }
    out += ".desktop";
    // An over-long name gives an empty result, and sync then skips that command.
    return out.size() <= MaxFileName ? out : QByteArray();
}

QByteArray AutostartMirror::execLine(const QByteArray& program)
{
    // Quoting rules of the Exec key: reserved characters need double quotes, inside
    // which " ` $ \ take a backslash; '%' starts a field code and is doubled. The
    // result is then a string value with its own backslash escapes.
    bool quote = program.isEmpty();
    // An empty program is quoted too, so the Exec line still holds one argument, "".
    for (const char c : program)
        quote = quote || isReserved(c);
    QByteArray arg;
    for (const char c : program) {
        if (c == '%')
            arg += "%%";
        else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            arg += QByteArray("\\") + c;
        else
            arg += c;
    }
    if (quote)
        arg = '"' + arg + '"';
    // Two layers of escaping: a backslash in a quoted path first becomes two, then escapedString
    // doubles each again, giving four in the file.
    return escapedString(arg);
}

QByteArray AutostartMirror::entry(const QByteArray& valueName, const QByteArray& program)
{
    return "[Desktop Entry]\nType=Application\nName=" + escapedString(valueName) +
           "\nExec=" + execLine(program) + "\n" + Mark + "\n";
}

bool AutostartMirror::isMarked(const QByteArray& contents)
{
    for (const QByteArray& line : contents.split('\n')) {
        if (line == Mark)
            return true;
    }
    return false;
}

AutostartMirror::Found AutostartMirror::look(const QByteArray& path, const QByteArray& wanted)
{
    QByteArray contents;
    int error = 0;
    if (posix::readFile(path, &contents, &error)) {
        // Identical text counts as Same before the mark is checked, so a file that is already
        // right is left untouched.
        if (contents == wanted)
            return Found::Same;
        return isMarked(contents) ? Found::Ours : Found::Foreign;
    }
    // Any read error other than a missing file counts as Foreign, so an unreadable file is neither
    // overwritten nor removed.
    return error == ENOENT ? Found::Absent : Found::Foreign;
}

void AutostartMirror::sync(const QMap<QByteArray, QByteArray>& commands)
{
    QMap<QByteArray, QByteArray> wanted;
    for (auto it = commands.begin(); it != commands.end(); ++it) {
        const QByteArray name = fileName(it.key());
        if (!name.isEmpty() && !it.value().isEmpty())
            wanted.insert(name, entry(it.key(), it.value()));
    }
    for (auto it = m_synced.begin(); it != m_synced.end(); ++it) {
        const QByteArray path = m_folder + '/' + it.key();
        // look with an empty wanted text never answers Same, so only marked files of names no
        // longer wanted are unlinked.
        if (!wanted.contains(it.key()) && look(path, {}) == Found::Ours)
            ::unlink(path.constData());
    }
    QMap<QByteArray, QByteArray> synced;
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        const QByteArray path = m_folder + '/' + it.key();
        // The same text as the last write, so the file is not read again.
        if (m_synced.value(it.key()) == it.value()) {
            synced.insert(it.key(), it.value());
            continue;
        }
        const Found found = look(path, it.value());
        // Foreign files are left alone and kept out of synced, so the next sync tries them again;
        // the folder is created only when there is something to write.
        if (found == Found::Same || (found != Found::Foreign && posix::makePath(m_folder) &&
                                     posix::writeFileAtomically(path, it.value(), {.mode = 0644})))
            synced.insert(it.key(), it.value());
    }
    // Only entries known to be on disk as wanted are remembered.
    m_synced = synced;
}

} // namespace mlw::platform
