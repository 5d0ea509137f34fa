#include "BlockList.h"

#include "app/core/AppState.h"
#include "app/core/TextLines.h"

#include <QFile>

namespace mlw
{

namespace
{

QByteArray g_header;

// One line of a block list: the last space-separated field is the entry, unless the
// line is a comment or maps localhost.
void parseLine(const QByteArray& line, QList<QByteArray>& entries, QByteArray& header)
{
    if (line.isEmpty())
        return;
    const qsizetype firstSpace = line.indexOf(' ');
    const QByteArrayView first =
        firstSpace < 0 ? QByteArrayView(line) : QByteArrayView(line).first(firstSpace);
    if (first != "#") {
        const QByteArrayView last = QByteArrayView(line).sliced(line.lastIndexOf(' ') + 1);
        if (last.compare("localhost", Qt::CaseInsensitive) != 0)
            entries.append(last.toByteArray());
        return;
    }
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() >= 3)
        header += "# " + fields[1] + ' ' + fields[2] + CrLf;
}

} // namespace

QByteArray& BlockListHeader()
{
    return g_header;
}

QList<QByteArray> ReadBlockList()
{
    g_header.clear();
    QList<QByteArray> entries;
    QFile file(appState().BlockListPath);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    LineReader reader(file);
    QByteArray line;
    while (reader.readLine(line))
        parseLine(line, entries, g_header);
    return entries;
}

short SaveBlockList(const QList<QByteArray>& entries)
{
    QByteArray out = g_header;
    out += CrLf;
    out += CrLf;
    qsizetype size = out.size();
    for (const QByteArray& e : entries)
        size += e.size() + 12;
    out.reserve(size);
    for (const QByteArray& e : entries) {
        out += "127.0.0.1 ";
        out += e;
        out += CrLf;
    }
    QFile file(appState().BlockListPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    if (file.write(out) != out.size() || !file.flush())
        return 1;
    file.close();
    return file.error() == QFileDevice::NoError ? 0 : 1;
}

QList<QByteArray> ReadHostListFile(const QString& path)
{
    QList<QByteArray> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    LineReader reader(file);
    QByteArray line;
    while (reader.readLine(line)) {
        if (!line.isEmpty())
            entries.append(line);
    }
    return entries;
}

} // namespace mlw
