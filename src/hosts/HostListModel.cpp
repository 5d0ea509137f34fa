/*
 * Flat list model over raw byte rows for the hosts editor. Views read the rows as local 8-bit text
 * in one column headed "HOST". Every change goes through setRows, appendRows or removeRowAt, which
 * wrap it in the matching begin and end notifications so attached views stay in step.
 */
#include "HostListModel.h"

#include <QString>

namespace mlw
{

int HostListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HostListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    return QString::fromLocal8Bit(m_rows[index.row()]);
}

QVariant HostListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("HOST");
    return {};
}

void HostListModel::setRows(QList<QByteArray> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void HostListModel::appendRows(const QList<QByteArray>& rows)
{
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    // Example: 3 rows plus 2 new ones announces the inserted range 3 to 4.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
}

void HostListModel::removeRowAt(int row)
{
    // An out-of-range row is ignored.
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

} // namespace mlw
