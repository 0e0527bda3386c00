#pragma once

// Internal: changing the records of an open table. The record being
// inserted or edited is stored by post(): its required fields checked,
// written with statements prepared once, and then current, so that a pass
// goes on from its key. Deleting the current record moves on to the next.
// Every write gives a held read lock back first and commits on its own
// unless a transaction is open.

#include "data/Navigator.h"
#include "data/RecordBuffer.h"
#include "data/SqliteHandle.h"
#include "data/StatementCache.h"
#include "data/TableConnection.h"
#include "data/TableSchema.h"

#include <QString>

namespace data::detail {

// A record about to be stored has a value in every required field (the row
// id excepted, which the engine sets); EngineError naming the field otherwise.
void checkRequired(const TableSchema &schema, const Cell *cells, const QString &table);

class RecordEditor {
public:
    RecordEditor(TableConnection &connection, const TableSchema &schema, StatementCache &statements,
                 RecordBuffer &records, Navigator &navigator)
        : m_connection(connection), m_schema(schema), m_statements(statements), m_records(records),
          m_navigator(navigator)
    {
    }
    RecordEditor(const RecordEditor &) = delete;
    RecordEditor &operator=(const RecordEditor &) = delete;

    void append();   // a new record, every field null
    void edit();     // the current record; EngineError when there is none
    // A duplicate key in a unique index is an EngineError naming the table;
    // the record then stays being inserted or edited.
    void post();
    // What every move and every change of what is visible does first.
    void postPending()
    {
        if (m_records.editing())
            post();
    }
    void cancel() { m_records.cancelEdit(); }
    void remove();      // the current record
    void removeAll();   // every record

    void clear() noexcept;   // finalizes the write statements: the table closes

private:
    void prepare(StatementHandle &slot, const QString &sql);

    TableConnection &m_connection;
    const TableSchema &m_schema;
    StatementCache &m_statements;
    RecordBuffer &m_records;
    Navigator &m_navigator;
    StatementHandle m_insert, m_update, m_delete;
};

} // namespace data::detail
