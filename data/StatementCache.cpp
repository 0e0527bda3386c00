#include "data/StatementCache.h"

#include <algorithm>
#include <utility>

namespace data::detail {

StmtKey StatementCache::key(Query query, quint64 fieldsRead) const
{
    StmtKey k;
    k.query = query;
    m_condition.describe(k);
    const int width = m_schema.fieldCount();
    // Columns are narrowed only for row queries that have read some field, on tables of at most 64
    // fields. For example, with 5 fields, all is 0b11111; fieldsRead 0b00010 with key fields
    // 0b00001 gives 0b00011, which is stored. A set equal to all leaves k.columns as it is.
    if (query != Query::Count && fieldsRead != 0 && width <= 64) {
        // Shifting a 64-bit one by 64 is undefined, so a 64-field table takes kAllColumns.
        const quint64 all = width == 64 ? kAllColumns : (quint64(1) << width) - 1;
        const quint64 wanted = (fieldsRead | m_schema.keyFields()) & all;
        if (wanted != all)
            k.columns = wanted;
    }
    return k;
}

StatementCache::Prepared &StatementCache::prepared(const StmtKey &k)
{
    auto it = m_statements.find(k);
    if (it != m_statements.end())
        return it->second;
    // On a miss the SQL is built from the current index, fields and filter, and prepared as
    // persistent because it is reused for every later run of this shape.
    StatementText text = queryText(k, m_schema.index(), m_schema.fields(), m_schema.autoIncField(),
                                   m_condition.filterSql(), m_condition.filterParameterCount());
    Prepared p;
    const int rc = prepareStatement(m_connection.handle(), text.sql.toUtf8().constData(), &p.stmt,
                                    SQLITE_PREPARE_PERSISTENT);
    if (rc != SQLITE_OK)
        m_connection.fail(rc, QStringLiteral("preparing a query"));
    p.binds = std::move(text.binds);
    p.columnFields = std::move(text.columnFields);
    p.rowidField = text.rowidField;
    // References into an unordered_map stay valid across later inserts, which m_stream relies on
    // until clear().
    return m_statements.emplace(k, std::move(p)).first->second;
}

void StatementCache::bindAll(const Prepared &p, const BindContext &ctx, bool stream)
{
    sqlite3_stmt *st = p.stmt.get();
    // SQLite numbers placeholders from 1, in the order the query text listed its binds.
    int n = 1;
    for (const BindOp &b : p.binds) {
        switch (b.source) {
        case FromValue:
            bindValue(st, n, m_condition.rangeFrom(b.index));
            break;
        case ToValue:
            bindValue(st, n, m_condition.rangeTo(b.index));
            break;
        case KeyValue:
            bindValue(st, n, (*ctx.keyValues)[b.index]);
            break;
        case AnchorKey: {
            // The anchor's value for the index's b.index-th column, found through the field that
            // column names.
            const Cell &c = ctx.anchorRows->row(ctx.anchorRow)[m_schema.index()->cols[b.index].field];
            bindCell(st, n, *ctx.anchorRows, c, stream);
            break;
        }
        case AnchorRowid:
            sqlite3_bind_int64(st, n, ctx.anchorRows->rowids[size_t(ctx.anchorRow)]);
            break;
        case FilterParam:
            bindValue(st, n, m_condition.filterParameter(b.index));
            break;
        case LimitParam:
            // A LIMIT of -1 means no limit in SQLite, so a streamed statement runs past this batch
            // and stepInto stops it at the limit instead.
            sqlite3_bind_int(st, n, stream ? -1 : ctx.limit);
            break;
        case LocateValue:
            bindValue(st, n, *ctx.locateValue);
            break;
        }
        ++n;
    }
}

// Steps a row query for up to `limit` rows, appended to `out`. The last
// step's result: SQLITE_ROW when it stopped at the limit.
int StatementCache::stepInto(sqlite3_stmt *st, const Prepared &p, RowSet &out, int limit)
{
    const size_t ncols = size_t(m_schema.fieldCount());
    const int fetched = int(p.columnFields.size());
    const int *columnFields = p.columnFields.constData();
    const int rowidField = p.rowidField;
    // Partial when the selected columns plus the row-id field do not cover every field. For
    // example, 5 fields with 2 fetched and no row-id field leave 3 cells kNotLoaded per row for
    // loadRow.
    const bool partial = fetched + (rowidField >= 0 ? 1 : 0) != int(ncols);
    Cell notLoaded{};
    notLoaded.kind = kNotLoaded;
    int rc = SQLITE_DONE;
    while (out.count < limit) {
        rc = sqlite3_step(st);
        if (rc != SQLITE_ROW)
            break;
        // Column 0 is the row id, so the fetched fields start at column 1.
        out.rowids.push_back(sqlite3_column_int64(st, 0));
        const size_t base = out.cells.size();
        if (partial)
            out.cells.insert(out.cells.end(), ncols, notLoaded);
        else
            out.cells.resize(base + ncols);
        for (int c = 0; c < fetched; ++c)
            readColumn(st, c + 1, out, out.cells[base + size_t(columnFields[c])]);
        if (rowidField >= 0) {
            Cell &cell = out.cells[base + size_t(rowidField)];
            cell.kind = Value::Int;
            cell.i = out.rowids.back();
        }
        ++out.count;
    }
    return rc;
}

// Steps a batch of rows into `out`. A statement that filled the batch
// stays open when `keepOpen` (the result is then true); otherwise it is
// reset, and a failure raised.
bool StatementCache::stepBatch(const Prepared &p, RowSet &out, int limit, bool keepOpen)
{
    sqlite3_stmt *const st = p.stmt.get();
    out.reset(m_schema.fieldCount());
    // Resets the statement on any exit, including a throw while stepping, unless it is handed on
    // as an open pass.
    ResetGuard guard{st};
    int rc = stepInto(st, p, out, limit);
    if (rc == SQLITE_ROW && keepOpen) {
        // Only a batch that reached the limit can have more rows, so only then does the statement
        // stay open.
        guard.stmt = nullptr;
        return true;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The reset returns the error of the failed step, which is what the failure reports; the
        // guard is cleared so the statement is not reset twice.
        rc = sqlite3_reset(st);
        guard.stmt = nullptr;
        sqlite3_clear_bindings(st);
        m_connection.fail(rc, QStringLiteral("reading"));
    }
    return false;
}

void StatementCache::run(const StmtKey &key, const BindContext &ctx, RowSet &out, bool mayStream)
{
    closeStream();
    m_connection.remakeIndexes();
    beginReadSpan();
    if (keptAnswers(key)) {
        // A pass over kept rows starts at their first entry.
        m_keptNext = 0;
        readKept(out, ctx.limit);
        // Without streaming the pass ends here, so readOn will not continue from the kept rows.
        if (!mayStream)
            m_keptNext = -1;
        return;
    }
    Prepared &p = prepared(key);
    // Streaming needs the read transaction, so that every batch of the pass sees the same data.
    const bool stream = mayStream && m_readSpan;
    bindAll(p, ctx, stream);
    if (stepBatch(p, out, ctx.limit, stream)) {
        m_stream = &p;
        m_streamColumns = key.columns;
    }
}

bool StatementCache::readOn(quint64 columns, RowSet &out, int limit)
{
    if (m_keptNext >= 0) {
        // Without the read lock another program may write between two
        // batches, and the next batch must show it.
        if (!m_readSpan && dataVersion() != m_kept->dataVersion) {
            forgetKept();
            return false;
        }
        readKept(out, limit);
        return true;
    }
    // A field first read during the pass: the open statement lacks it.
    if (m_stream && columns != m_streamColumns)
        closeStream();
    if (!m_stream)
        return false;
    // m_stream is cleared before stepping, so a failure in stepBatch leaves no pointer to a
    // statement it has reset; it is set again only when the batch filled.
    const Prepared *open = std::exchange(m_stream, nullptr);
    if (stepBatch(*open, out, limit, true))
        m_stream = open;
    return true;
}

sqlite3_stmt *StatementCache::persistent(StatementHandle &slot, const QByteArray &sql)
{
    if (!slot) {
        const int rc = prepareStatement(m_connection.handle(), sql.constData(), &slot, SQLITE_PREPARE_PERSISTENT);
        if (rc != SQLITE_OK)
            m_connection.fail(rc, QStringLiteral("preparing a query"));
    }
    return slot.get();
}

qint64 StatementCache::singleInteger(sqlite3_stmt *st, const QString &doing)
{
    ResetGuard guard{st};
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        const int err = sqlite3_reset(st);
        guard.stmt = nullptr;
        m_connection.fail(err, doing);
    }
    // A failure has been reported above; on success the row's first column holds the integer.
    return sqlite3_column_int64(st, 0);
}

int StatementCache::count()
{
    m_connection.remakeIndexes();
    // A Count key is never narrowed, so every count shares one statement.
    Prepared &p = prepared(key(Query::Count, 0));
    bindAll(p, BindContext{}, false);
    return int(singleInteger(p.stmt.get(), QStringLiteral("counting records")));
}

void StatementCache::loadRow(RowSet &rows, int r)
{
    // The text is made only for the first use.
    sqlite3_stmt *const st =
        m_rowById ? m_rowById.get() : persistent(m_rowById, rowByIdText(m_schema.fields()).toUtf8());
    sqlite3_bind_int64(st, 1, rows.rowids[size_t(r)]);
    ResetGuard guard{st};
    const int rc = sqlite3_step(st);
    for (int i = 0; i < m_schema.fieldCount(); ++i) {
        Cell &cell = rows.row(r)[i];
        if (cell.kind != kNotLoaded)
            continue;
        // SQLITE_DONE means no row has this row id any more.
        if (rc == SQLITE_ROW) {
            readColumn(st, i + 1, rows, cell);
        } else {   // deleted by another program meanwhile
            cell.kind = Value::Null;
            cell.i = 0;
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const int err = sqlite3_reset(st);
        guard.stmt = nullptr;
        m_connection.fail(err, QStringLiteral("reading"));
    }
}

void StatementCache::setHoldReadLock(bool on)
{
    m_holdReads = on;
    if (!on)
        releaseReadLock();
}

void StatementCache::beginReadSpan()
{
    // Inside a write transaction the connection is not in autocommit mode.
    if (!m_holdReads || m_readSpan || !sqlite3_get_autocommit(m_connection.handle()))
        return;
    // If BEGIN fails no span is marked, and runs reset their statements as without holding.
    if (m_connection.exec("BEGIN") == SQLITE_OK)
        m_readSpan = true;
}

void StatementCache::releaseReadLock() noexcept
{
    // The open pass is reset before COMMIT so that no statement still reads inside the
    // transaction.
    closeStream();
    if (!m_readSpan)
        return;
    m_readSpan = false;
    if (m_connection.exec("COMMIT") != SQLITE_OK)
        m_connection.exec("ROLLBACK");
}

bool StatementCache::keptAnswers(const StmtKey &key)
{
    // Kept rows answer only a First pass with no range and no filter on the index they were
    // ordered by, compared without case.
    if (!m_kept || key.query != Query::First || key.range || key.filter
        || m_kept->indexName.compare(m_schema.indexName(), Qt::CaseInsensitive) != 0)
        return false;
    if (dataVersion() != m_kept->dataVersion) {
        forgetKept();
        return false;
    }
    return true;
}

void StatementCache::readKept(RowSet &out, int limit)
{
    const KeptRows &kept = *m_kept;
    const int width = m_schema.fieldCount();
    out.reset(width);
    // A negative limit counts as 0. For example, 10 kept rows, next 8, limit 5 give end 10: 2 rows
    // are copied and the kept rows are forgotten.
    const size_t end = std::min(kept.order.size(), size_t(m_keptNext) + size_t(std::max(limit, 0)));
    for (size_t k = size_t(m_keptNext); k < end; ++k) {
        const size_t r = kept.order[k];
        const RowSet &set = kept.rows.setOf(r);
        const Cell *src = kept.rows.row(r);
        // Kept rows take consecutive row ids from firstRowid, one per position in the order.
        const qint64 rowid = kept.firstRowid + qint64(k);
        out.rowids.push_back(rowid);
        for (int i = 0; i < width; ++i) {
            Cell c = src[i];
            if (i == kept.rowidField) {
                c.kind = Value::Int;
                c.i = rowid;
            } else if (c.kind == Value::Text || c.kind == Value::Blob) {
                // The offsets point into the source set's arena, so the bytes are copied into
                // out's arena and the cell is given new offsets.
                out.setBytes(c, c.kind, set.arena.data() + c.off, c.len);
            }
            out.cells.push_back(c);
        }
        ++out.count;
    }
    m_keptNext = qint64(end);
    if (end == kept.order.size())
        forgetKept();
}

void StatementCache::forgetKept() noexcept
{
    m_kept.reset();
    m_keptNext = -1;
}

qint64 StatementCache::dataVersion()
{
    return singleInteger(persistent(m_dataVersion, QByteArrayLiteral("PRAGMA data_version")), QStringLiteral("reading"));
}

void StatementCache::closeStream() noexcept
{
    // Also ends a pass over kept rows.
    m_keptNext = -1;
    if (m_stream) {
        sqlite3_reset(m_stream->stmt.get());
        sqlite3_clear_bindings(m_stream->stmt.get());
        m_stream = nullptr;
    }
}

void StatementCache::clear() noexcept
{
    // The stream points into m_statements, so it is reset before the map drops it.
    closeStream();
    forgetKept();
    m_statements.clear();
    m_rowById.reset();
    m_dataVersion.reset();
}

} // namespace data::detail
