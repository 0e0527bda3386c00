#pragma once

// Internal: moves the current record of an open table through the visible
// records in the current index order. Rows are read in batches into the
// record buffer, each from the key where the last one ended, the first
// small and later ones larger: a pass starts at once and reads few rows
// more than it uses. Every read leaves its statement reset, so other
// programs can write between two records; unless the read lock is held.

#include "data/RecordBuffer.h"
#include "data/StatementCache.h"
#include "data/TableSchema.h"

namespace data::detail {

class Navigator final : public RecordBuffer::Source {
public:
    static constexpr int kFirstBatch = 64;
    static constexpr int kMaxBatch = 2048;

    Navigator(const TableSchema &schema, StatementCache &statements, RecordBuffer &records)
        : m_schema(schema), m_statements(statements), m_records(records)
    {
    }
    Navigator(const Navigator &) = delete;
    Navigator &operator=(const Navigator &) = delete;

    // The table opened: before the first record, at the end as well.
    void reset()
    {
        m_eof = m_bof = true;
    }

    // After the last record next() sets eof and the last record stays
    // current; last() positions on the last record and sets eof, as first()
    // sets bof.
    void first();
    void next();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // Reads the current record again by its key, or the one after it when
    // it is gone; the first when there is none.
    void refresh();
    int count() { return m_statements.count(); }

    // The row a key search or locate read into the buffer's incoming rows
    // becomes current; false, and the current record stays, when there is none.
    bool adoptFound();
    // A record was posted: it is current (RecordBuffer::keepPosted).
    void settleOnPosted();
    // The current record was deleted: the one after it becomes current, or
    // the last one when it was the last.
    void moveOffDeleted();

    void positionFirst() override { first(); }
    void loadRow(RowSet &rows, int row) override { m_statements.loadRow(rows, row); }

private:
    StmtKey key(Query query) const { return m_statements.key(query, m_records.fieldsRead()); }
    // Bit i set when key column i of a buffered row is null.
    quint32 anchorNulls(const RowSet &rows, int r) const;
    // Reads the rows after (or at) the current one in index order.
    void readFromCurrent(Query query, int limit, bool mayStream);
    void adopt(bool complete);

    const TableSchema &m_schema;
    StatementCache &m_statements;
    RecordBuffer &m_records;
    bool m_eof = true;
    bool m_bof = true;
    bool m_complete = false;   // the batch holds every remaining row
    int m_nextLimit = kFirstBatch;
};

} // namespace data::detail
