/*
 * Keeps the machine's own hosts lines across rewrites; they sit below a marker line.
 * afterLastMarker finds where that section starts. linesAfterMarker takes its lines without
 * localhost lines or trailing empty lines. machineTrailer makes the marker plus those lines, to
 * append to a new hosts body. MachineTrailer reads the current hosts file. Failing a marker there,
 * it reads the backup, whose whole text counts when it has no marker.
 */
#include "MachineLines.h"

#include "core/AppState.h"
#include "core/TextLines.h"

#include <QFile>

namespace mlw
{

namespace
{

// Not constexpr: a debug build cannot check a pointer to a global at compile time.
const QByteArrayView Marker(MachineLinesMarker);
// Matched exactly; isLocalhostLine ignores only trailing spaces and tabs.
constexpr QByteArrayView Localhost("127.0.0.1 localhost");

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Where the text after the last marker line begins; -1 when there is none.
qsizetype afterLastMarker(const QByteArray& text)
{
    // Searches backwards. A match counts only when it fills a whole line; otherwise the search
    // goes on before it. With marker M, "a\nM\r\nb" finds M at 2 and returns 5, the start of "b".
    qsizetype from = text.size();
    while (from >= 0) {
        const qsizetype at = text.lastIndexOf(Marker, from);
        if (at < 0)
            return -1;
        const qsizetype end = at + Marker.size();
        if ((at == 0 || isLineEnd(text[at - 1])) && (end == text.size() || isLineEnd(text[end]))) {
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
                text[end + 1] == '\n')
                return end + 2;
            // A lone CR or LF after the marker is skipped. A marker at the very end returns the
            // text's size, so nothing follows.
            return end == text.size() ? end : end + 1;
        }
        // A match at 0 makes from -1, which ends the loop.
        from = at - 1;
    }
    return -1;
}

bool isLocalhostLine(QByteArrayView line)
{
    while (line.endsWith(' ') || line.endsWith('\t'))
        line.chop(1);
    return line == Localhost;
}

QList<QByteArray> linesAfterMarker(const QByteArray& text, qsizetype from)
{
    QList<QByteArray> lines = splitLines(text.mid(from), LineEnds::CrLfCrOrLf);
    // Localhost lines are dropped so the trailer never repeats that line.
    lines.removeIf([](const QByteArray& l) { return isLocalhostLine(l); });
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QByteArray> readAll(const QString& path)
{
    QFile f(path);
    // Gives nullopt for an empty path, a file that cannot be opened or a read error, which tells
    // these apart from an empty file.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

QList<QByteArray> machineLines(const QByteArray& hosts, const std::optional<QByteArray>& backup)
{
    const qsizetype inHosts = afterLastMarker(hosts);
    if (inHosts >= 0)
        return linesAfterMarker(hosts, inHosts);
    if (!backup)
        return {};
    // A backup taken while our form was in place keeps its own lines below the marker.
    const qsizetype inBackup = afterLastMarker(*backup);
    // A backup with no marker has all its lines, minus localhost ones, taken as the machine's.
    return linesAfterMarker(*backup, inBackup >= 0 ? inBackup : 0);
}

QByteArray machineTrailer(const QByteArray& body, const QList<QByteArray>& lines)
{
    // Gives an empty trailer only when there are no lines and the body has no marker. Otherwise a
    // marker line is written even with no lines after it.
    if (lines.isEmpty() && afterLastMarker(body) < 0)
        return {};
    QByteArray out = QByteArray(MachineLinesMarker) + CrLf;
    for (const QByteArray& line : lines)
        out += line + CrLf;
    return out;
}

QByteArray MachineTrailer(const QByteArray& body)
{
    const AppState& s = appState();
    const std::optional<QByteArray> hosts = readAll(s.HostsPath);
    // An unreadable hosts file counts as empty text, so the backup is consulted.
    const QList<QByteArray> lines =
        machineLines(hosts.value_or(QByteArray()), readAll(s.BackupPath));
    return machineTrailer(body, lines);
}

} // namespace mlw
