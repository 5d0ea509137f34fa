#pragma once

#include <QByteArray>
#include <QList>

class QIODevice;

namespace mlw
{

// Reads 8-bit text lines: a line ends at CR or at CR LF; a LF after no CR stays in
// the line. A final line without an end still counts; an empty file has no line.
class LineReader
{
public:
    explicit LineReader(QIODevice& device);
    // False at the end of the data or on a read error (see error()).
    bool readLine(QByteArray& line);
    bool error() const { return m_error; }

private:
    bool fill();

    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_error = false;
};

// The same rule over bytes in memory.
QList<QByteArray> splitLines(const QByteArray& text);

inline constexpr char CrLf[] = "\r\n";

} // namespace mlw
