/*
 * Holds the entries of a picker's list box as a Qt list model, so a list view can show them
 * directly. Every change is wrapped in the model's begin/end notifications, so attached views stay
 * in step with the list. Sorting is alphabetical without regard to case and stable. Single
 * additions find their place by binary search, which needs the list to be already in order. Bulk
 * additions, and turning sorting on, sort the whole list again and reset the model.
 */
#include "dialogs/EntryList.h"

#include <algorithm>

namespace {
bool lessNoCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}
} // namespace

EntryList::EntryList(QObject *parent) : QAbstractListModel(parent) {}

// Turning sorting off keeps the current order as it is. Turning it on sorts with a stable sort, so
// equal texts keep their order, and resets the model because any row may move.
void EntryList::setSorted(bool sorted)
{
    if (sorted == m_sorted)
        return;
    m_sorted = sorted;
    if (!m_sorted || m_entries.isEmpty())
        return;
    beginResetModel();
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry &a, const Entry &b) { return lessNoCase(a.text, b.text); });
    endResetModel();
}

// Precondition: the entries are already sorted. upper_bound finds the first entry whose text
// compares greater, so a new text lands after all equal ones. For example, inserting "B" into "a",
// "B", "b", "c" gives row 3.
int EntryList::sortedPlace(const QString &text) const
{
    const auto at = std::upper_bound(m_entries.cbegin(), m_entries.cend(), text,
                                     [](const QString &t, const Entry &e) { return lessNoCase(t, e.text); });
    return int(at - m_entries.cbegin());
}

int EntryList::add(const QString &text, ListObject *object)
{
    const int row = m_sorted ? sortedPlace(text) : count();
    beginInsertRows({}, row, row);
    m_entries.insert(row, Entry{text, object});
    endInsertRows();
    return row;
}

void EntryList::addAll(const QList<Entry> &entries)
{
    if (entries.isEmpty())
        return;
    if (!m_sorted) {
        // The new rows are announced as one block at the end; adding 3 entries to 5 announces rows
        // 5 to 7.
        beginInsertRows({}, count(), count() + int(entries.size()) - 1);
        m_entries.append(entries);
        endInsertRows();
        return;
    }
    // Inserting one by one after equal texts is a stable sort of the whole.
    beginResetModel();
    m_entries.append(entries);
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry &a, const Entry &b) { return lessNoCase(a.text, b.text); });
    endResetModel();
}

void EntryList::remove(int row)
{
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}

void EntryList::removeMarked(const QList<bool> &marked)
{
    // With nothing marked, the list is left as it is and no reset is sent, so views keep their
    // selection and scroll position.
    if (std::find(marked.cbegin(), marked.cend(), true) == marked.cend())
        return;
    beginResetModel();
    QList<Entry> kept;
    kept.reserve(m_entries.size());
    // Rows beyond the end of marked count as unmarked and are kept.
    for (int row = 0; row < count(); ++row)
        if (row >= marked.size() || !marked.at(row))
            kept.append(m_entries.at(row));
    m_entries = std::move(kept);
    endResetModel();
}

void EntryList::move(int from, int to)
{
    // Out-of-range or equal rows are ignored rather than reported.
    if (from == to || from < 0 || to < 0 || from >= count() || to >= count())
        return;
    // Qt's destination row counts in the old numbering, as the row the entry will sit before.
    // Moving down therefore needs to + 1; moving row 1 to row 3 passes 4.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_entries.move(from, to);
    endMoveRows();
}

void EntryList::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

int EntryList::find(const QString &text) const
{
    for (int row = 0; row < count(); ++row)
        if (m_entries.at(row).text.compare(text, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

int EntryList::rowCount(const QModelIndex &parent) const
{
    // A flat list: the root has all the rows and no row has children.
    return parent.isValid() ? 0 : count();
}

QVariant EntryList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    // The accessible text role gives the same text, so assistive technology reads what is shown.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_entries.at(index.row()).text;
    return {};
}

Qt::ItemFlags EntryList::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

#include "moc_EntryList.cpp"
