/*
 * Splits 8-bit text into lines ending at CR or CR LF, either from a device through LineReader or
 * from bytes in memory through splitLines. LineReader keeps a buffer and a read position into it.
 * fill drops the consumed bytes and appends up to one chunk, and readLine scans for a CR,
 * refilling whenever none is found.
 */
#include "TextLines.h"

#include <QIODevice>

namespace mlw
{

namespace
{
// Each fill asks the device for at most 65536 bytes.
constexpr qsizetype ChunkSize = 1 << 16;
}

LineReader::LineReader(QIODevice& device) : m_device(device) {}

bool LineReader::fill()
{
    if (m_eof || m_error)
        return false;
    // Dropping consumed bytes keeps the buffer from growing line after line.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + ChunkSize);
    const qint64 n = m_device.read(m_buffer.data() + old, ChunkSize);
    if (n < 0) {
        m_error = true;
        m_buffer.resize(old);
        return false;
    }
    m_buffer.resize(old + n);
    if (n == 0)
        m_eof = true;
    return n > 0;
}

bool LineReader::readLine(QByteArray& line)
{
    qsizetype scanFrom = m_pos;
    for (;;) {
        const qsizetype cr = m_buffer.indexOf('\r', scanFrom);
        if (cr >= 0) {
            // A CR at the buffer's end may be followed by a LF still unread.
            if (cr + 1 == m_buffer.size() && !m_eof && !m_error) {
                // Kept as an offset because fill shifts the buffer down by m_pos.
                const qsizetype offset = cr - m_pos;
                fill();
                scanFrom = m_pos + offset;
                continue;
            }
            line = m_buffer.mid(m_pos, cr - m_pos);
            m_pos = cr + 1;
            if (m_pos < m_buffer.size() && m_buffer[m_pos] == '\n')
                ++m_pos;
            return true;
        }
        // Bytes already scanned without finding a CR are skipped after the refill.
        const qsizetype scanned = m_buffer.size() - m_pos;
        if (!fill()) {
            if (m_buffer.size() > m_pos && !m_error) {
                line = m_buffer.mid(m_pos);
                m_pos = m_buffer.size();
                return true;
            }
            return false;
        }
        scanFrom = m_pos + scanned;
    }
}

QList<QByteArray> splitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype cr = text.indexOf('\r', pos);
        if (cr < 0) {
            lines.append(text.mid(pos));
            break;
        }
        lines.append(text.mid(pos, cr - pos));
        pos = cr + 1;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

} // namespace mlw
