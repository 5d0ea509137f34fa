#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>

namespace mlw
{

// The editor's rows: one entry per row, as 8-bit bytes, in list order. Duplicates and
// any text are allowed.
class HostListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<QByteArray>& rows() const { return m_rows; }
    void setRows(QList<QByteArray> rows);
    void appendRows(const QList<QByteArray>& rows);
    void removeRowAt(int row);
    void clear() { setRows({}); }

private:
    QList<QByteArray> m_rows;
};

} // namespace mlw
