#pragma once

// The fund grid's rows: every record of the fund table, read once through the
// data-access layer and kept in memory in the grid's own order. Two columns,
// Code and Description; nothing can be edited. The order is a list of sort
// keys (column and direction), the first key deciding first.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

namespace data {
class Table;
}

class FundTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CodeColumn = 0, DescriptionColumn = 1, ColumnCount = 2 };

    struct Fund {
        qint32 number = 0;   // Fund_Number, the grid's key field
        QString code;        // Fund_Code as text
        QString description; // Fund_Description as text
    };

    struct SortKey {
        int column = CodeColumn;
        Qt::SortOrder order = Qt::AscendingOrder;
        bool operator==(const SortKey &) const = default;
    };

    explicit FundTableModel(QObject *parent = nullptr);

    // Replaces the rows by every record of the open table, in the current
    // sort order. A failure while reading leaves the model empty and is raised.
    void load(data::Table &table);
    void setFunds(const QList<Fund> &funds);
    void clear();

    const Fund &fund(int row) const { return m_rows.at(row); }
    QString description(int row) const { return m_rows.at(row).description; }

    QList<SortKey> sortKeys() const { return m_keys; }
    // Re-sorts by the keys; persistent indexes (selection, focus) follow
    // their rows.
    void setSortKeys(const QList<SortKey> &keys);
    // A header click: the column becomes the only key (its direction turned
    // when it already was the first key); with extend, the column is added
    // as a further key, or its direction turned when it already is one.
    void clickColumn(int column, bool extend);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    const QString &text(const Fund &fund, int column) const;
    void sortRows();

    QList<Fund> m_rows;
    QList<SortKey> m_keys{SortKey{}};
};
