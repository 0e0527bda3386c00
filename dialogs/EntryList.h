#pragma once

// The entries of a picker's list box: texts with the objects they carry, in
// insertion order or, when sorted, in alphabetical order without regard to
// case (equal texts keep the order they arrived in). The objects are only
// carried, never looked into or freed.

#include "dialogs/StringList.h"

#include <QAbstractListModel>

class EntryList : public QAbstractListModel {
    Q_OBJECT
public:
    using Entry = StringList::Entry;

    explicit EntryList(QObject *parent = nullptr);

    bool sorted() const { return m_sorted; }
    // Turning sorting on re-sorts the entries already there.
    void setSorted(bool sorted);

    int count() const { return int(m_entries.size()); }
    const QString &text(int row) const { return m_entries.at(row).text; }
    ListObject *object(int row) const { return m_entries.at(row).object; }
    const QList<Entry> &entries() const { return m_entries; }

    // Appends, or inserts at the sorted place; answers the new entry's row.
    int add(const QString &text, ListObject *object = nullptr);
    // Adds many at once, with the same result as adding them one by one.
    void addAll(const QList<Entry> &entries);
    void remove(int row);
    // Removes the rows marked true, in one step.
    void removeMarked(const QList<bool> &marked);
    void move(int from, int to);
    void clear();
    // First entry with the whole text, compared without regard to case; -1 when none.
    int find(const QString &text) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int sortedPlace(const QString &text) const;

    QList<Entry> m_entries;
    bool m_sorted = false;
};
