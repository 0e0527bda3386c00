/*
 * Keeps every fund record in memory and serves it as a two-column, read-only table. load reads the
 * fields of each record and hands the list to setFunds, which resets the model around sortRows, so
 * views only ever see sorted rows. setSortKeys, clickColumn and sort change m_keys, re-sort, and
 * carry persistent indexes along, so selection and focus stay on the same fund. text serves both
 * data and the comparator, so the order matches the shown text.
 */
#include "dialogs/FundTableModel.h"

#include "data/Table.h"

#include <algorithm>
#include <numeric>

namespace {
const QString kFundNumber = QStringLiteral("Fund_Number");
const QString kFundCode = QStringLiteral("Fund_Code");
const QString kFundDescription = QStringLiteral("Fund_Description");
} // namespace

FundTableModel::FundTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void FundTableModel::load(data::Table &table)
{
    QList<Fund> funds;
    funds.reserve(table.recordCount());
    const data::Field number = table.fieldByName(kFundNumber);
    const data::Field code = table.fieldByName(kFundCode);
    const data::Field description = table.fieldByName(kFundDescription);
    // The loop starts at first whatever the cursor position was; records go in in table order,
    // because setFunds sorts them afterwards.
    for (table.first(); !table.eof(); table.next())
        funds.append(Fund{number.asInteger(), code.asString(), description.asString()});
    setFunds(funds);
}

void FundTableModel::setFunds(const QList<Fund> &funds)
{
    beginResetModel();
    m_rows = funds;
    sortRows();
    endResetModel();
}

void FundTableModel::clear()
{
    setFunds({});
}

const QString &FundTableModel::text(const Fund &fund, int column) const
{
    // Any column other than CodeColumn, including an out-of-range one, yields the description.
    return column == CodeColumn ? fund.code : fund.description;
}

void FundTableModel::sortRows()
{
    // Case-blind first, so that "alms" and "Alms" sit together; the exact
    // text and then the key field make the order total.
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const Fund &a, const Fund &b) {
        for (const SortKey &key : m_keys) {
            const QString &x = text(a, key.column);
            const QString &y = text(b, key.column);
            int c = x.compare(y, Qt::CaseInsensitive);
            if (c == 0)
                c = x.compare(y, Qt::CaseSensitive);
            if (c != 0)
                return key.order == Qt::AscendingOrder ? c < 0 : c > 0;
        }
        // When every key compares equal, Fund_Number decides, so equal texts keep the same
        // relative order on each re-sort.
        return a.number < b.number;
    });
}

void FundTableModel::setSortKeys(const QList<SortKey> &keys)
{
    // Views must be told before persistentIndexList is read and the rows move, so they can save
    // their state against the old layout.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Where each row was, by its key field (unique in the fund table).
    QHash<qint32, int> oldRow;
    for (int i = 0; i < m_rows.size(); ++i)
        oldRow.insert(m_rows.at(i).number, i);
    m_keys = keys;
    sortRows();
    QList<int> newRowOf(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        newRowOf[oldRow.value(m_rows.at(i).number, i)] = i;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &idx : before)
        after.append(index(newRowOf.at(idx.row()), idx.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FundTableModel::clickColumn(int column, bool extend)
{
    QList<SortKey> keys = m_keys;
    const auto it = std::find_if(keys.begin(), keys.end(),
                                 [column](const SortKey &k) { return k.column == column; });
    const auto turned = [](Qt::SortOrder o) {
        return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    if (extend) {
        if (it != keys.end())
            it->order = turned(it->order);
        else
            keys.append(SortKey{column, Qt::AscendingOrder});
    } else {
        // From [Code asc], a plain click on Code gives [Code desc] and one on Description gives
        // [Description asc]; with extend, Description gives [Code asc, Description asc], then
        // [Code asc, Description desc].
        const Qt::SortOrder order = (!keys.isEmpty() && keys.first().column == column)
                                        ? turned(keys.first().order)
                                        : Qt::AscendingOrder;
        keys = {SortKey{column, order}};
    }
    setSortKeys(keys);
}

void FundTableModel::sort(int column, Qt::SortOrder order)
{
    // Replaces every key with one, so a multi-key order built by clickColumn is dropped.
    setSortKeys({SortKey{column, order}});
}

int FundTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FundTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FundTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // Accessible text is the shown text, so assistive technology reads the cell content.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text(m_rows.at(index.row()), index.column());
    return {};
}

QVariant FundTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles use the base class default.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == CodeColumn ? tr("Code") : tr("Description");
}

Qt::ItemFlags FundTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

#include "moc_FundTableModel.cpp"
