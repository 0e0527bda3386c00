/*
 * Moves through a table's records in batches held by the record buffer. Each read goes into the
 * incoming rows and is adopted afterwards. m_complete records that the rows adopted reach the end
 * of the table, so next() stops without reading again. After the first batch, each further batch
 * is four times the last, up to kMaxBatch.
 */
#include "data/Navigator.h"

#include <algorithm>

namespace data::detail {

// Bit i is set when the anchor row's value in index column i is null; columns past the 32nd are
// not marked.
quint32 Navigator::anchorNulls(const RowSet &rows, int r) const
{
    quint32 m = 0;
    if (const IndexInfo *ix = m_schema.index()) {
        const Cell *cells = rows.row(r);
        for (int i = 0; i < ix->cols.size() && i < 32; ++i)
            if (cells[ix->cols[i].field].kind == Value::Null)
                m |= 1u << i;
    }
    return m;
}

// Reads from the current record, which is bound as the anchor, in the direction `query` gives.
void Navigator::readFromCurrent(Query query, int limit, bool mayStream)
{
    StmtKey k = key(query);
    k.anchorNulls = anchorNulls(m_records.rows(), m_records.position());
    StatementCache::BindContext ctx;
    ctx.anchorRows = &m_records.rows();
    ctx.anchorRow = m_records.position();
    ctx.limit = limit;
    m_statements.run(k, ctx, m_records.incoming(), mayStream);
}

void Navigator::adopt(bool complete)
{
    m_records.adoptIncoming();
    m_complete = complete;
}

void Navigator::first()
{
    m_records.clearStale();
    m_nextLimit = kFirstBatch;
    StatementCache::BindContext ctx;
    ctx.limit = m_nextLimit;
    m_statements.run(key(Query::First), ctx, m_records.incoming(), true);
    // Fewer rows than asked means the table ends within this batch.
    adopt(m_records.incoming().count < ctx.limit);
    m_bof = true;
    m_eof = !m_records.hasCurrent();
}

void Navigator::next()
{
    if (m_records.stale()) {
        first();
        // next() right after a lazy first() still moves on by one record
    }
    if (m_eof || !m_records.hasCurrent()) {
        m_eof = true;
        return;
    }
    m_bof = false;
    if (m_records.advance())
        return;
    if (m_complete) {
        m_eof = true;
        return;
    }
    m_nextLimit = std::min(m_nextLimit * 4, kMaxBatch);
    // A stream left open from the previous read is continued when readOn accepts it. Otherwise the
    // rows after the current record are read afresh.
    if (!m_statements.readOn(key(Query::After).columns, m_records.incoming(), m_nextLimit))
        readFromCurrent(Query::After, m_nextLimit, true);
    const int read = m_records.incoming().count;
    if (read == 0) {
        m_eof = true;
        return;
    }
    adopt(read < m_nextLimit);
}

void Navigator::last()
{
    m_records.clearStale();
    StatementCache::BindContext ctx;
    ctx.limit = 1;
    m_statements.run(key(Query::Last), ctx, m_records.incoming());
    // One row from the end does not show the table complete going forward.
    adopt(false);
    m_eof = true;
    m_bof = !m_records.hasCurrent();
}

void Navigator::refresh()
{
    // The read lock is given up first, so the reread sees other connections' changes.
    m_statements.releaseReadLock();
    if (m_records.stale() || !m_records.hasCurrent()) {
        first();
        return;
    }
    readFromCurrent(Query::AtOrAfter, kFirstBatch, false);
    const int read = m_records.incoming().count;
    // The current record is gone and nothing follows it, so the pass starts over from the first
    // record.
    if (read == 0) {
        first();
        return;
    }
    m_nextLimit = kFirstBatch;
    adopt(read < kFirstBatch);
    m_eof = false;
}

bool Navigator::adoptFound()
{
    if (m_records.incoming().count == 0)
        return false;
    adopt(false);
    m_records.clearStale();
    m_eof = m_bof = false;
    return true;
}

void Navigator::settleOnPosted()
{
    m_complete = false;
    m_eof = m_bof = false;
}

void Navigator::moveOffDeleted()
{
    readFromCurrent(Query::After, kFirstBatch, false);
    const int read = m_records.incoming().count;
    if (read > 0) {
        adopt(read < kFirstBatch);
        m_eof = false;
    } else {
        // Nothing follows the deleted record, so the last record becomes current.
        last();
    }
}

} // namespace data::detail
