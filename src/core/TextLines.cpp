/*
 * Splits 8-bit text into lines, either incrementally from a QIODevice or from bytes in memory, and
 * both use findLineEnd to find a line's end. LineReader keeps a buffer and a read position. fill
 * drops consumed bytes and appends up to 64 KiB per read, and readLine scans only the bytes added
 * by each fill. It returns an unterminated last line once the device has no more data.
 */
#include "TextLines.h"

#include <QIODevice>

#include <algorithm>

namespace mlw
{

namespace
{
constexpr qsizetype ChunkSize = 1 << 16;

// The first CR (or, when a lone LF ends lines too, CR or LF) at or after `from`; -1 if none.
qsizetype findLineEnd(const QByteArray& text, qsizetype from, LineEnds ends)
{
    // Only CR is searched here; the LF of a CR LF pair is skipped by the callers.
    if (ends == LineEnds::CrOrCrLf)
        return text.indexOf('\r', from);
    // One pass for both: two searches would each run to the buffer's end.
    const char* begin = text.constData();
    const char* end = begin + text.size();
    const char* hit =
        std::find_if(begin + from, end, [](char c) { return c == '\r' || c == '\n'; });
    return hit == end ? -1 : hit - begin;
}

} // namespace

LineReader::LineReader(QIODevice& device, LineEnds ends) : m_device(device), m_ends(ends) {}

qsizetype LineReader::findEnd(qsizetype from) const
{
    return findLineEnd(m_buffer, from, m_ends);
}

bool LineReader::fill()
{
    if (m_eof || m_error)
        return false;
    // Dropping consumed bytes before growing keeps the buffer to the unread bytes plus one chunk;
    // any offset a caller holds must be taken from m_pos.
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
    // A zero-byte read is taken as the end of data.
    if (n == 0)
        m_eof = true;
    return n > 0;
}

bool LineReader::readLine(QByteArray& line)
{
    qsizetype scanFrom = m_pos;
    for (;;) {
        const qsizetype cr = findEnd(scanFrom);
        if (cr >= 0) {
            // A CR at the buffer's end may be followed by a LF still unread.
            if (m_buffer[cr] == '\r' && cr + 1 == m_buffer.size() && !m_eof && !m_error) {
                // An offset from m_pos stays valid when fill moves the unread bytes to the front.
                const qsizetype offset = cr - m_pos;
                fill();
                scanFrom = m_pos + offset;
                continue;
            }
            line = m_buffer.mid(m_pos, cr - m_pos);
            m_pos = cr + 1;
            if (m_buffer[cr] == '\r' && m_pos < m_buffer.size() && m_buffer[m_pos] == '\n')
                ++m_pos;
            return true;
        }
        const qsizetype scanned = m_buffer.size() - m_pos;
        if (!fill()) {
            // After a read error the unterminated rest is dropped and false is returned.
            if (m_buffer.size() > m_pos && !m_error) {
                line = m_buffer.mid(m_pos);
                m_pos = m_buffer.size();
                return true;
            }
            return false;
        }
        // Scanning resumes after the bytes already searched, so a long line is not searched again
        // from its start after each chunk.
        scanFrom = m_pos + scanned;
    }
}

QList<QByteArray> splitLines(const QByteArray& text, LineEnds ends)
{
    QList<QByteArray> lines;
    qsizetype pos = 0;
    // Empty text gives no lines, and "a\r\n" gives the single line "a" with no empty line after
    // it.
    while (pos < text.size()) {
        const qsizetype end = findLineEnd(text, pos, ends);
        if (end < 0) {
            lines.append(text.mid(pos));
            break;
        }
        lines.append(text.mid(pos, end - pos));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

} // namespace mlw
