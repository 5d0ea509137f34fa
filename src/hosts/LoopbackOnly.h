#pragma once

#include <QByteArray>

namespace mlw
{

// Appends `line` to `out`, with "127.0.0.1" in place of every address that would send
// a name anywhere but this machine. The resolver ends a line at a lone LF too, so each
// LF-separated piece is looked at: when its first field (after leading blanks, up to the
// next blank) is an IP address other than a loopback or unspecified one, that field is
// replaced; everything else is copied unchanged.
void appendLoopbackOnly(QByteArray& out, const QByteArray& line);

// The same, returning the line.
QByteArray loopbackOnly(const QByteArray& line);

} // namespace mlw
