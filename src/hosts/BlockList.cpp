#include "BlockList.h"

#include "core/AppState.h"
#include "core/TextLines.h"

#include <QFile>

#include <cstring>

namespace mlw
{

namespace
{

// One line of the block list: fields are split at every single space.
void parseBlockListLine(const QByteArray& line, QList<QByteArray>& entries, QByteArray& header)
{
    // Empty lines are skipped.
    if (line.isEmpty())
        return;
    const qsizetype firstSpace = line.indexOf(' ');
    const QByteArrayView first =
        firstSpace < 0 ? QByteArrayView(line) : QByteArrayView(line).first(firstSpace);
    const qsizetype lastSpace = line.lastIndexOf(' ');
    const QByteArrayView last = QByteArrayView(line).sliced(lastSpace + 1);
    if (first != "#") {
        // The comparison ignores case, so "LOCALHOST" is dropped too. A line like "#text", with no
        // space after the hash, is not a header line: its last field becomes an entry.
        if (last.compare("localhost", Qt::CaseInsensitive) != 0)
            entries.append(last.toByteArray());
        return;
    }
    // "#", a second and a third field; anything after the third is dropped.
    if (firstSpace < 0)
        return;
    // Example: "# built by hand" adds "# built by" plus CR LF. A "#" line with fewer than three
    // fields adds nothing.
    const qsizetype secondEnd = line.indexOf(' ', firstSpace + 1);
    if (secondEnd < 0)
        return;
    qsizetype thirdEnd = line.indexOf(' ', secondEnd + 1);
    if (thirdEnd < 0)
        thirdEnd = line.size();
    header += "# ";
    header += QByteArrayView(line).sliced(firstSpace + 1, secondEnd - firstSpace - 1);
    header += ' ';
    header += QByteArrayView(line).sliced(secondEnd + 1, thirdEnd - secondEnd - 1);
    header += CrLf;
}

} // namespace

QByteArray& BlockListHeader()
{
    static QByteArray header;
    return header;
}

QList<QByteArray> ReadBlockList()
{
    QByteArray& header = BlockListHeader();
    header.clear();
    QList<QByteArray> entries;
    QFile file(appState().BlockListPath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    // A guess of about 24 bytes per line, to cut regrowth; it is only a hint.
    entries.reserve(file.size() / 24);
    LineReader reader(file, LineEnds::CrLfCrOrLf);
    QByteArray line;
    while (reader.readLine(line))
        parseBlockListLine(line, entries, header);
    return entries;
}

short SaveBlockList(const QList<QByteArray>& entries)
{
    static constexpr QByteArrayView Address = "127.0.0.1 ";
    const QByteArray& header = BlockListHeader();
    // The 4 covers the two CR LF after the header. Each entry adds the 10 address bytes, its own
    // bytes and 2 for CR LF, so the buffer is filled exactly.
    qsizetype size = header.size() + 4;
    for (const QByteArray& e : entries)
        size += Address.size() + e.size() + 2;
    // Laid out in one buffer and written at once: a million entries take a moment only.
    QByteArray bytes(size, Qt::Uninitialized);
    char* p = bytes.data();
    const auto put = [&p](QByteArrayView v) {
        // memcpy is never called for an empty view, whose data pointer may be null.
        if (v.isEmpty())
            return;
        std::memcpy(p, v.data(), size_t(v.size()));
        p += v.size();
    };
    put(header);
    put("\r\n\r\n");
    for (const QByteArray& e : entries) {
        put(Address);
        put(e);
        put("\r\n");
    }

    QFile file(appState().BlockListPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // A short write or a failed flush gives 1 and may leave the file partly written.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return 1;
    file.close();
    // Closing can still fail as it flushes, so the error is checked afterwards.
    return file.error() == QFileDevice::NoError ? 0 : 1;
}

QList<QByteArray> ReadHostListFile(const QString& path)
{
    QList<QByteArray> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    LineReader reader(file, LineEnds::CrLfCrOrLf);
    QByteArray line;
    while (reader.readLine(line)) {
        // Lines are kept whole, spaces included; only empty ones are dropped.
        if (!line.isEmpty())
            entries.append(line);
    }
    return entries;
}

} // namespace mlw
