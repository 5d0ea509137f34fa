#pragma once

#include <QByteArray>
#include <QList>

class QIODevice;

namespace mlw
{

// Which byte sequences end a line.
enum class LineEnds {
    CrOrCrLf,   // a LF after no CR stays in the line (hosts file, backup)
    CrLfCrOrLf, // a lone LF ends a line too (block lists: files from the web, Linux text)
};

// Reads 8-bit text lines: a line ends at CR or at CR LF, and by `ends` at a lone LF.
// A final line without an end still counts; an empty file has no line.
class LineReader
{
public:
    explicit LineReader(QIODevice& device, LineEnds ends = LineEnds::CrOrCrLf);
    // False at the end of the data or on a read error (see error()).
    bool readLine(QByteArray& line);
    bool error() const { return m_error; }

private:
    bool fill();

    qsizetype findEnd(qsizetype from) const;

    QIODevice& m_device;
    const LineEnds m_ends;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_error = false;
};

// The same rule over bytes in memory.
QList<QByteArray> splitLines(const QByteArray& text, LineEnds ends = LineEnds::CrOrCrLf);

inline constexpr char CrLf[] = "\r\n";

} // namespace mlw
