#pragma once

// Internal: a write transaction on an open table, begun immediate so that
// a writer waits for other programs when it starts rather than when it
// commits. While it fills an empty scratch table, the table's non-unique
// indexes are set aside and made again at its end (TableConnection).

#include "data/StatementCache.h"
#include "data/TableConnection.h"
#include "data/TableSchema.h"

namespace data::detail {

class TableTransaction {
public:
    TableTransaction(TableConnection &connection, const TableSchema &schema, StatementCache &statements)
        : m_connection(connection), m_schema(schema), m_statements(statements)
    {
    }
    TableTransaction(const TableTransaction &) = delete;
    TableTransaction &operator=(const TableTransaction &) = delete;

    bool active() const { return m_active; }
    void begin();      // EngineError when one is open already
    void commit();     // when one is open
    void rollback();   // when one is open
    // The table closes: an open transaction is rolled back.
    void abandon() noexcept;

private:
    TableConnection &m_connection;
    const TableSchema &m_schema;
    StatementCache &m_statements;
    bool m_active = false;
};

} // namespace data::detail
