#pragma once

// Internal: what an open table is made of, as its catalogue says: the
// fields, the indexes with their key columns, the current index, and the
// field stored as the row id. The current index is chosen by name; the
// name is kept while the table is closed and looked up when it opens.

#include "data/Engine.h"
#include "data/TableSql.h"
#include "data/Types.h"
#include "data/Values.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace data::detail {

class TableSchema {
public:
    // Reads and checks the catalogue of `table` from its file `path` on the
    // connection, then looks up the index chosen by name. EngineError when
    // the file is not a table file, none of the session's passwords opens
    // it or there is no index of that name; clear() then.
    void load(sqlite3 *conn, Session &session, const QString &table, const QString &path);
    void clear();

    const QList<FieldDef> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef &field(int index) const { return m_fields[index]; }
    // Without regard to case; -1 when absent.
    int fieldIndex(const QString &name) const { return fieldIndexOf(m_fields, name); }
    // As fieldIndex, but an absent field is an EngineError.
    int requireFieldIndex(const QString &name) const;
    int autoIncField() const { return m_autoIncField; }   // the field stored as the row id, or -1

    const QList<IndexInfo> &indexes() const { return m_indexes; }
    // The current index; nullptr: storage order.
    const IndexInfo *index() const { return m_current >= 0 ? &m_indexes[m_current] : nullptr; }
    const QString &indexName() const { return m_indexName; }
    // Chooses the current index by name, without regard to case; empty
    // chooses the primary index. While loaded, an unknown name is an
    // EngineError and the current index stays.
    void selectIndex(const QString &name);
    // The key fields of the current index, a bit each (all bits from field 64 on).
    quint64 keyFields() const { return m_keyFields; }

    // Values for the leading key fields of the current index, each converted
    // to its field's type; `what` ("key search", "range") names the use in
    // the error. EngineError for no values or more than the index has.
    QList<Value> keyValues(const QVariantList &values, const char *what) const;

    TableDef definition() const;

private:
    int findIndex(const QString &name) const;
    void updateKeyFields();

    QString m_table;   // as loaded, for the errors
    QString m_indexName;
    bool m_loaded = false;
    QList<FieldDef> m_fields;
    QList<IndexInfo> m_indexes;
    int m_current = -1;   // in m_indexes; -1: storage order
    int m_autoIncField = -1;
    quint64 m_keyFields = 0;
};

} // namespace data::detail
