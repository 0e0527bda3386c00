/*
 * Builds an open table's schema from its file's catalogue and tracks the current index by name.
 * load() must succeed before the index position, the key-field mask and keyValues() mean anything.
 * clear() keeps m_indexName, so the chosen index outlives a close and is looked up again on the
 * next load. The key-field mask is rebuilt after each load and each index change.
 */
#include "data/TableSchema.h"

#include "data/TableFile.h"

namespace data::detail {

void TableSchema::load(sqlite3 *conn, Session &session, const QString &table, const QString &path)
{
    // m_table is set before reading so that the catalogue's errors name the table.
    clear();
    m_table = table;
    try {
        TableCatalogue catalogue = readCatalogue(conn, session, table, path);
        m_fields = std::move(catalogue.fields);
        const RecordColumns columns = readRecordColumns(conn, m_fields, selectList(m_fields), table, path);
        m_autoIncField = columns.rowidField;
        // QStringList::value gives an empty string for a position past the end of sqlIndexes.
        for (int n = 0; n < catalogue.indexes.size(); ++n)
            m_indexes.append(describeIndex(catalogue.indexes[n], catalogue.sqlIndexes.value(n), m_fields,
                                           columns.collations, table));
        // A stored name that no longer exists throws here, so the whole load fails.
        m_current = findIndex(m_indexName);
    } catch (...) {
        // Leaves no half-filled field or index list behind a failed load.
        clear();
        throw;
    }
    m_loaded = true;
    updateKeyFields();
}

void TableSchema::clear()
{
    m_loaded = false;
    m_fields.clear();
    m_indexes.clear();
    m_current = -1;
    m_autoIncField = -1;
    m_keyFields = 0;
}

int TableSchema::requireFieldIndex(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw EngineError(ErrorKind::MissingField,
                          QStringLiteral("Field '%1' not found in table '%2'").arg(name, m_table));
    return index;
}

void TableSchema::selectIndex(const QString &name)
{
    // While closed the name is only stored. While loaded, findIndex throws before the assignment
    // below, so the name and the current index both stay.
    if (m_loaded) {
        m_current = findIndex(name);
        updateKeyFields();
    }
    m_indexName = name;
}

int TableSchema::findIndex(const QString &name) const
{
    for (int i = 0; i < m_indexes.size(); ++i) {
        const IndexDef &def = m_indexes[i].def;
        // An empty name matches only the primary index, and a non-empty name never matches it. An
        // empty name with no primary index gives -1, which means storage order.
        if (name.isEmpty() ? def.primary : (!def.primary && def.name.compare(name, Qt::CaseInsensitive) == 0))
            return i;
    }
    if (name.isEmpty())
        return -1;
    throw EngineError(ErrorKind::MissingIndex,
                      QStringLiteral("Index '%1' does not exist in table '%2'").arg(name, m_table));
}

void TableSchema::updateKeyFields()
{
    m_keyFields = 0;
    if (const IndexInfo *ix = index())
        for (const KeyCol &c : ix->cols)
            m_keyFields |= c.field < 64 ? (quint64(1) << c.field) : kAllColumns;
}

QList<Value> TableSchema::keyValues(const QVariantList &values, const char *what) const
{
    const IndexInfo *ix = index();
    if (!ix)
        throw EngineError(ErrorKind::InvalidKey,
                          QStringLiteral("Table '%1' has no index for a %2").arg(m_table, QLatin1String(what)));
    // A shorter list is a prefix search. An index of 3 fields accepts 1 to 3 values and rejects 4.
    if (values.isEmpty() || values.size() > ix->cols.size())
        throw EngineError(
            ErrorKind::InvalidKey,
            QStringLiteral("Wrong number of key values for a %1 on index '%2' of table '%3': "
                           "%4 given, the index has %5 fields")
                .arg(QLatin1String(what), ix->def.name.isEmpty() ? QStringLiteral("primary") : ix->def.name, m_table)
                .arg(values.size())
                .arg(ix->cols.size()));
    QList<Value> out;
    out.reserve(values.size());
    for (int i = 0; i < values.size(); ++i)
        out.append(toStored(m_fields[ix->cols[i].field], values[i]));
    return out;
}

TableDef TableSchema::definition() const
{
    TableDef def;
    def.name = m_table;
    def.fields = m_fields;
    for (const IndexInfo &ix : m_indexes)
        def.indexes.append(ix.def);
    return def;
}

} // namespace data::detail
