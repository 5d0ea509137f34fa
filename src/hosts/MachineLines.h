#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace mlw
{

// The system hosts file is shared with the machine: its own lines (host name, IPv6
// loopback, names of the local network) are kept below this line, after the protected
// and the neutral form.
inline constexpr char MachineLinesMarker[] =
    "# Marlowen: the lines below are this machine's own and are kept";

// The machine's own lines: those after the last marker line of the hosts file's content;
// without a marker there, those of the backup (after its last marker, if it has one);
// none without a backup. Lines end at CR LF, CR or LF; "127.0.0.1 localhost" lines
// (both forms end with one) and empty lines at the end are left out.
QList<QByteArray> machineLines(const QByteArray& hosts, const std::optional<QByteArray>& backup);

// What follows `body` in the hosts file: the marker and each line, CR LF each. Nothing
// when there are no lines, unless `body` holds a marker line itself: ours then comes
// after it, so that nothing of the body counts as the machine's.
QByteArray machineTrailer(const QByteArray& body, const QList<QByteArray>& lines);

// machineTrailer for `body`, with the machine's lines from the files at HostsPath and
// BackupPath.
QByteArray MachineTrailer(const QByteArray& body);

} // namespace mlw
