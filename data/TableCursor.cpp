/*
 * Implements the table cursor on an SQLite connection: it opens the table file found through a
 * database or directory, reads its catalogue, and walks the records in index order in batches of
 * rows. Reads go through prepared statements cached by StmtKey, which records the query kind, the
 * range, the filter, the null pattern and the columns needed. Three row sets, batch, spare and
 * edit, are swapped rather than copied, and pos, atEof, atBof and pendingFirst together mark the
 * current record. Any change of index, range or filter sets pendingFirst, so the next navigation
 * runs First again. Under a held read lock a pass keeps its statement open as stream; every read
 * and every commit first remakes any indexes that a scratch load dropped.
 */
#include "data/TableCursor.h"

#include "data/TableFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace data {

using namespace detail;

namespace {

// The same sizes as TableConnection: 256 MiB of mapping and a 64 MiB scratch page cache given in
// KiB.
constexpr qint64 kMmapBytes = 256ll * 1024 * 1024;
constexpr int kScratchCacheKiB = 64 * 1024;

void exec(sqlite3 *conn, const char *sql)
{
    sqlite3_exec(conn, sql, nullptr, nullptr, nullptr);
}

} // namespace

// ---------------------------------------------------------------------- errors

void TableCursor::fail(int rc, const QString &doing) const
{
    // The error names both the table and its file.
    raiseTableError(db.get(), rc, doing, displayName(), path);
}

void TableCursor::notOpen() const
{
    throw EngineError(QStringLiteral("Table '%1' is not open").arg(displayName()));
}

void TableCursor::fieldMissing(int field) const
{
    // A closed table reports that it is not open rather than a missing field.
    requireActive();
    throw EngineError(QStringLiteral("Field number %1 not found in table '%2'").arg(field).arg(displayName()));
}

void TableCursor::notEditing() const
{
    throw EngineError(QStringLiteral("Table '%1' is not in edit or insert mode").arg(displayName()));
}

const Cell &TableCursor::nullCell()
{
    // Built once, on first use, and shared by every cursor by reference.
    static const Cell null = [] {
        Cell c{};
        c.kind = Value::Null;
        return c;
    }();
    return null;
}

void TableCursor::requireClosed(const char *what) const
{
    if (db)
        throw EngineError(QStringLiteral("Cannot %1 while table '%2' is open").arg(QLatin1String(what), displayName()));
}

QString TableCursor::resolveDirectory(Session **session) const
{
    // The lookup order is: a database of that name in the default session (opened when not
    // connected), then databaseName as an existing directory with the default session, else an
    // error. session may be null when the caller does not need it.
    Database *found = Session::defaultSession().findDatabase(databaseName);
    if (found) {
        if (!found->connected())
            found->open();
        if (session)
            *session = &found->session();
        return found->directory();
    }
    if (!databaseName.isEmpty() && QFileInfo(databaseName).isDir()) {
        if (session)
            *session = &Session::defaultSession();
        return databaseName;
    }
    throw EngineError(QStringLiteral("Database '%1' of table '%2' is not defined").arg(databaseName, displayName()));
}

// A scratch table filled from empty inside one transaction gets its
// non-unique indexes made once, sorted, at the end rather than updated
// on every insert: that costs a good part less. Unique indexes stay, as
// a post must see its key violation at once. Any read before then makes
// the indexes first; a rollback brings them back by itself.
void TableCursor::deferIndexes()
{
    if (!scratch)
        return;
    StatementHandle st;
    // When the emptiness check cannot even be prepared, every index is kept.
    if (prepareStatement(db.get(), "SELECT 1 FROM records LIMIT 1", &st) != SQLITE_OK)
        return;
    // The table counts as empty only when the first step returns SQLITE_DONE; a step error also
    // leaves every index in place.
    const bool empty = sqlite3_step(st.get()) == SQLITE_DONE;
    st.reset();
    if (!empty)
        return;
    for (const IndexInfo &ix : std::as_const(indexes)) {
        // Primary and unique indexes, and indexes without an SQL name, are never dropped.
        if (ix.def.primary || ix.def.unique || ix.sqlIndex.isEmpty())
            continue;
        QByteArray create;
        if (prepareStatement(db.get(), "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?", &st)
            == SQLITE_OK) {
            const QByteArray name = ix.sqlIndex.toUtf8();
            sqlite3_bind_text(st.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st.get()) == SQLITE_ROW && sqlite3_column_type(st.get(), 0) == SQLITE_TEXT)
                create = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
        }
        st.reset();
        if (create.isEmpty())
            continue;
        const QByteArray drop = "DROP INDEX " + quoteIdentifier(ix.sqlIndex).toUtf8();
        // Only dropped indexes are queued, so restoreIndexes replays CREATE statements for indexes
        // that are really missing.
        if (sqlite3_exec(db.get(), drop.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            deferredIndexes.append(create);
    }
}

void TableCursor::restoreIndexes()
{
    // The front entry is removed only after its CREATE succeeds; on a failure fail() raises and
    // leaves that entry first, so the next read or commit tries it again.
    while (!deferredIndexes.isEmpty()) {
        const int rc = sqlite3_exec(db.get(), deferredIndexes.first().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("building the indexes"));
        deferredIndexes.removeFirst();
    }
}

void TableCursor::openTable()
{
    // Opening an open table does nothing.
    if (db)
        return;
    Session *session = nullptr;
    const QString dir = resolveDirectory(&session);
    path = findTableFile(dir, tableName);
    // An empty path means no table file was found in the directory.
    if (path.isEmpty())
        throw EngineError(QStringLiteral("Table '%1' does not exist in '%2'")
                              .arg(tableName, QDir::toNativeSeparators(dir)));
    db = openConnection(path, false, QStringLiteral("open"), displayName());
    // Any failure after the connection opens releases it again, so db stays null and the table
    // inactive.
    try {
        TableCatalogue catalogue = readCatalogue(db.get(), *session, displayName(), path);
        fields = std::move(catalogue.fields);
        // Memory-mapped reads make passes over big tables cheap; the page
        // cache of a scratch table may be large as it is written in bulk.
        if (!scratch)   // a table written in bulk would remap as it grows
            exec(db.get(), QStringLiteral("PRAGMA mmap_size=%1").arg(kMmapBytes).toUtf8().constData());
        // Worked example: with cacheKiB 0 a scratch table gets 65536 KiB and a shared table keeps
        // SQLite's default; a positive cacheKiB is used for both.
        const int cache = cacheKiB > 0 ? cacheKiB : (scratch ? kScratchCacheKiB : 0);
        if (cache > 0)
            exec(db.get(), QStringLiteral("PRAGMA cache_size=-%1").arg(cache).toUtf8().constData());
        if (scratch) {
            exec(db.get(), "PRAGMA synchronous=OFF");
            // As in TableConnection, only a failure of the journal mode is raised.
            const int rc = sqlite3_exec(db.get(), "PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                fail(rc, QStringLiteral("opening"));
        }
        // The select list is built before the record columns are read and is later sized by
        // parseFilterText.
        selectList = detail::selectList(fields);
        const RecordColumns columns = readRecordColumns(db.get(), fields, selectList, displayName(), path);
        autoIncField = columns.rowidField;
        indexes.clear();
        for (int n = 0; n < catalogue.indexes.size(); ++n)
            indexes.append(describeIndex(catalogue.indexes[n], catalogue.sqlIndexes.value(n), fields,
                                         columns.collations, displayName()));
        fieldObjects.clear();
        for (int i = 0; i < fields.size(); ++i)
            fieldObjects.push_back(Field(q, i));
        // An unknown index name raises here, which releases the connection through the catch.
        current = findIndex(indexName);
        updateKeyFields();
        // A filter set while closed is parsed here, so bad text fails the open.
        if (!filterText.trimmed().isEmpty())
            filterSql = parseFilterText(filterText);
    } catch (...) {
        releaseConnection();
        throw;
    }
    // The buffers are sized only after everything succeeded. pos -1 and pendingFirst make the
    // first navigation run the First query.
    batch.reset(fields.size());
    spare.reset(fields.size());
    edit.reset(fields.size());
    pos = -1;
    atEof = atBof = true;
    pendingFirst = true;
    state = TableState::Browse;
    // Only a named database is attached; a table reached through a bare directory is not.
    if (Database *found = Session::defaultSession().findDatabase(databaseName)) {
        database = found;
        database->attach(q);
    }
}

// The filter as the table's statements take it: beside a range, a seek past
// a record with its row id and the LIMIT, each naming the key fields, and a
// text that names them and the fields a few times over.
FilterSql TableCursor::parseFilterText(const QString &text) const
{
    qsizetype widestKey = 0;
    for (const IndexInfo &ix : indexes)
        widestKey = std::max(widestKey, ix.cols.size());
    // Worked example: when the widest index has 2 fields, 3*2+2 = 8 values; with a 200-byte select
    // list the byte limit is 16*200+4096 = 7296.
    const int statementValues = 3 * int(widestKey) + 2;
    const qint64 statementBytes = 16 * qint64(selectList.toUtf8().size()) + 4096;
    return parseFilter(text, fields, displayName(), filterLimits(db.get(), statementValues, statementBytes));
}

void TableCursor::updateKeyFields()
{
    // One bit per field of the current index. A field numbered 64 or more sets every bit, so
    // keyFor then fetches all columns.
    keyFields = 0;
    if (const IndexInfo *ix = index())
        for (const KeyCol &c : ix->cols)
            keyFields |= c.field < 64 ? (quint64(1) << c.field) : kAllColumns;
}

int TableCursor::findIndex(const QString &name) const
{
    for (int i = 0; i < indexes.size(); ++i) {
        // An empty name matches only the primary index, and a non-empty name only a non-primary
        // one; the first match wins.
        if (name.isEmpty() ? indexes[i].def.primary
                           : (!indexes[i].def.primary && indexes[i].def.name.compare(name, Qt::CaseInsensitive) == 0))
            return i;
    }
    if (name.isEmpty())
        return -1;
    throw EngineError(QStringLiteral("Index '%1' does not exist in table '%2'").arg(name, displayName()));
}

void TableCursor::finalizeStatements()
{
    // The stream points into the statement cache, so it is reset before the cache is cleared.
    closeStream();
    statements.clear();
    rowStmt.reset();
    insertStmt.reset();
    updateStmt.reset();
    deleteStmt.reset();
}

void TableCursor::beginReadSpan()
{
    // The read transaction starts only when the hold is on, no span or explicit transaction is
    // open, and the connection is in autocommit. If BEGIN fails, readSpan stays false and each
    // read locks on its own.
    if (!holdReads || readSpan || transaction || !db || !sqlite3_get_autocommit(db.get()))
        return;
    if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
        readSpan = true;
}

// Ends the read transaction, which gives the read lock back; a write
// after it commits on its own, as without the hold.
void TableCursor::endReadSpan() noexcept
{
    // The open pass statement is reset before the read transaction ends.
    closeStream();
    if (!readSpan)
        return;
    readSpan = false;
    if (sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TableCursor::releaseConnection()
{
    endReadSpan();
    finalizeStatements();
    // An explicit transaction is rolled back before its connection is dropped.
    if (db && transaction)
        exec(db.get(), "ROLLBACK");
    db.reset();
    transaction = false;
    // After the rollback or close the dropped indexes are back or gone with the connection, so the
    // queue is emptied.
    deferredIndexes.clear();
    fields.clear();
    indexes.clear();
    fieldObjects.clear();
    filterSql.reset();
    autoIncField = -1;
    usedFields = 0;
    keyFields = 0;
    state = TableState::Inactive;
}

void TableCursor::closeTable()
{
    if (!db)
        return;
    releaseConnection();
    // Range settings survive releaseConnection but are cleared on close, so a reopened table
    // starts without a range.
    rangeOn = false;
    rangeFrom.clear();
    rangeTo.clear();
    pos = -1;
    batch.reset(0);
    spare.reset(0);
    edit.reset(0);
    if (database) {
        Database *was = database;
        database = nullptr;
        was->detach(q);
    }
}

StmtKey TableCursor::keyFor(Query query) const
{
    StmtKey k;
    k.query = query;
    // The null mask of the from values fills the low 16 bits and that of the to values the high 16
    // bits, so each null pattern gets its own statement.
    k.range = rangeOn;
    if (rangeOn) {
        k.nFrom = quint8(rangeFrom.size());
        k.nTo = quint8(rangeTo.size());
        k.rangeNulls = nullMask(rangeFrom) | (nullMask(rangeTo) << 16);
    }
    k.filter = filtered && filterSql.has_value();
    // A count never narrows its columns, and neither does a table with more than 64 fields.
    if (query != Query::Count && usedFields != 0 && fields.size() <= 64) {
        // Shifting by 64 is undefined in C++, so 64 fields take kAllColumns directly.
        const quint64 all = fields.size() == 64 ? kAllColumns : (quint64(1) << fields.size()) - 1;
        // Worked example: with 10 fields, used bits 0 and 2 and key bit 5, wanted = 37 and all =
        // 1023, so only those three columns are fetched; wanted == all leaves columns at its
        // default.
        const quint64 wanted = (usedFields | keyFields) & all;
        if (wanted != all)
            k.columns = wanted;
    }
    return k;
}

TableCursor::Prepared &TableCursor::prepared(const StmtKey &k)
{
    // Each distinct key is prepared once with SQLITE_PREPARE_PERSISTENT and reused until
    // finalizeStatements.
    auto it = statements.find(k);
    if (it != statements.end())
        return it->second;
    StatementText text = queryText(k, index(), fields, autoIncField, filterSql ? filterSql->sql : QString(),
                                   filterSql ? int(filterSql->params.size()) : 0);
    Prepared p;
    const int rc = prepareStatement(db.get(), text.sql.toUtf8().constData(), &p.stmt, SQLITE_PREPARE_PERSISTENT);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("preparing a query"));
    p.binds = std::move(text.binds);
    p.columnFields = std::move(text.columnFields);
    p.rowidField = text.rowidField;
    return statements.emplace(k, std::move(p)).first->second;
}

void TableCursor::bindAll(const Prepared &p, const BindContext &ctx)
{
    sqlite3_stmt *st = p.stmt.get();
    // Parameters are bound in the order of p.binds, starting at 1.
    int n = 1;
    for (const BindOp &b : p.binds) {
        switch (b.source) {
        case FromValue:
            bindValue(st, n, rangeFrom[b.index]);
            break;
        case ToValue:
            bindValue(st, n, rangeTo[b.index]);
            break;
        case KeyValue:
            bindValue(st, n, (*ctx.keyValues)[b.index]);
            break;
        case AnchorKey: {
            // The anchor's value for the b.index-th field of the current index, taken from the
            // anchor row.
            const Cell &c = ctx.anchorRows->row(ctx.anchorRow)[index()->cols[b.index].field];
            bindCell(st, n, *ctx.anchorRows, c, ctx.stream);
            break;
        }
        case AnchorRowid:
            sqlite3_bind_int64(st, n, ctx.anchorRows->rowids[size_t(ctx.anchorRow)]);
            break;
        case FilterParam:
            bindValue(st, n, filterSql->params[b.index]);
            break;
        case LimitParam:
            // A negative LIMIT means no limit in SQLite, so a streamed statement can read on past
            // the first batch.
            sqlite3_bind_int(st, n, ctx.stream ? -1 : ctx.limit);
            break;
        case LocateValue:
            bindValue(st, n, *ctx.locateValue);
            break;
        }
        ++n;
    }
}

quint32 TableCursor::anchorNullMask(const RowSet &rows, int r) const
{
    quint32 m = 0;
    if (const IndexInfo *ix = index()) {
        const Cell *cells = rows.row(r);
        // Bit i marks a Null in the i-th field of the current index; at most 32 fields are
        // counted.
        for (int i = 0; i < ix->cols.size() && i < 32; ++i)
            if (cells[ix->cols[i].field].kind == Value::Null)
                m |= 1u << i;
    }
    return m;
}

// Steps a row query for up to `limit` rows, appended to `out`. The last
// step's result: SQLITE_ROW when it stopped at the limit.
int TableCursor::stepInto(sqlite3_stmt *st, const QList<int> &columns, int rowidField, RowSet &out, int limit)
{
    const size_t ncols = size_t(fields.size());
    const int fetched = int(columns.size());
    const int *columnFields = columns.constData();
    // Worked example: with 10 fields, 3 fetched columns plus a rowid field make 4, so the row is
    // partial and its other cells start as kNotLoaded for loadRow.
    const bool partial = fetched + (rowidField >= 0 ? 1 : 0) != int(ncols);
    Cell notLoaded{};
    notLoaded.kind = kNotLoaded;
    int rc = SQLITE_DONE;
    while (out.count < limit) {
        rc = sqlite3_step(st);
        if (rc != SQLITE_ROW)
            break;
        // Column 0 is always the rowid; field columns start at 1.
        out.rowids.push_back(sqlite3_column_int64(st, 0));
        const size_t base = out.cells.size();
        if (partial)
            out.cells.insert(out.cells.end(), ncols, notLoaded);
        else
            out.cells.resize(base + ncols);
        for (int c = 0; c < fetched; ++c)
            readColumn(st, c + 1, out, out.cells[base + size_t(columnFields[c])]);
        if (rowidField >= 0) {
            // The rowid field is filled from the row's rowid rather than from a column.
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
bool TableCursor::stepBatch(const Prepared &p, RowSet &out, int limit, bool keepOpen)
{
    sqlite3_stmt *const st = p.stmt.get();
    out.reset(fields.size());
    // The guard resets the statement on leaving unless guard.stmt is cleared first.
    ResetGuard guard{st};
    int rc = stepInto(st, p.columnFields, p.rowidField, out, limit);
    // A full batch under keepOpen leaves the statement positioned for readOnInto.
    if (rc == SQLITE_ROW && keepOpen) {
        guard.stmt = nullptr;
        return true;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The reset returns the error code, which fail() then reports.
        rc = sqlite3_reset(st);
        guard.stmt = nullptr;
        sqlite3_clear_bindings(st);
        fail(rc, QStringLiteral("reading"));
    }
    return false;
}

// Runs a row query into `out`; the statement is reset before returning,
// unless it is a pass under a held read lock that filled the batch: then
// it stays open as `stream`, and next() reads on from it.
void TableCursor::runInto(StmtKey key, BindContext ctx, RowSet &out, bool mayStream)
{
    closeStream();
    // Any indexes set aside are remade before the read, and the read span begins before the
    // prepare and the step.
    restoreIndexes();
    beginReadSpan();
    Prepared &p = prepared(key);
    // Streaming needs a held read span; otherwise every batch seeks anew from its anchor.
    ctx.stream = mayStream && readSpan;
    bindAll(p, ctx);
    if (stepBatch(p, out, ctx.limit, ctx.stream)) {
        stream = &p;
        // The column mask is kept so doNext can tell when the pass needs columns the open
        // statement lacks.
        streamColumnMask = key.columns;
    }
}

// The next batch of a pass from its open statement.
void TableCursor::readOnInto(RowSet &out, int limit)
{
    // The stream is cleared first and restored only when the batch filled up again; at the end of
    // the result the guard resets the statement.
    const Prepared *open = std::exchange(stream, nullptr);
    if (stepBatch(*open, out, limit, true))
        stream = open;
}

void TableCursor::closeStream() noexcept
{
    if (stream) {
        sqlite3_reset(stream->stmt.get());
        sqlite3_clear_bindings(stream->stmt.get());
        stream = nullptr;
    }
}

// Fetches the columns of one buffered row that its batch left out.
void TableCursor::loadRow(RowSet &rows, int r)
{
    // Prepared lazily once, then reused for every partial row.
    if (!rowStmt) {
        const int rc = prepareStatement(db.get(), rowByIdText(fields).toUtf8().constData(), &rowStmt,
                                        SQLITE_PREPARE_PERSISTENT);
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("preparing a query"));
    }
    sqlite3_stmt *const st = rowStmt.get();
    sqlite3_bind_int64(st, 1, rows.rowids[size_t(r)]);
    ResetGuard guard{st};
    const int rc = sqlite3_step(st);
    // Only cells still kNotLoaded are filled. If the row is gone, they become Null while the
    // loaded cells keep their values.
    for (int i = 0; i < fields.size(); ++i) {
        Cell &cell = rows.row(r)[i];
        if (cell.kind != kNotLoaded)
            continue;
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
        fail(err, QStringLiteral("reading"));
    }
}

void TableCursor::loadCurrentRow()
{
    if (pos < 0)
        return;
    const Cell *cells = batch.row(pos);
    for (int i = 0; i < fields.size(); ++i) {
        if (cells[i].kind == kNotLoaded) {
            // One missing cell loads every missing cell of the row.
            loadRow(batch, pos);
            return;
        }
    }
}

void TableCursor::adopt(RowSet &rows, bool complete)
{
    // The old batch becomes spare, the buffer for the next read. complete means no rows follow
    // this batch.
    std::swap(batch, rows);
    pos = batch.count > 0 ? 0 : -1;
    batchComplete = complete;
}

void TableCursor::doFirst()
{
    requireActive();
    checkBrowseMode();
    pendingFirst = false;
    // The batch size starts at kFirstBatch and grows fourfold with each further batch of the pass
    // (kFirstBatch, 4x, 16x, ...) up to kMaxBatch.
    nextLimit = kFirstBatch;
    BindContext ctx;
    ctx.limit = nextLimit;
    runInto(keyFor(Query::First), ctx, spare, true);
    // Fewer rows than the limit means the result ended within this batch.
    const bool complete = spare.count < ctx.limit;
    adopt(spare, complete);
    atBof = true;
    atEof = batch.count == 0;
}

void TableCursor::doNext()
{
    requireActive();
    checkBrowseMode();
    if (pendingFirst) {
        doFirst();
        // next() right after a lazy first() still moves on by one record
    }
    if (atEof || pos < 0) {
        atEof = true;
        return;
    }
    atBof = false;
    // Moving within the buffered batch needs no query.
    if (pos + 1 < batch.count) {
        ++pos;
        return;
    }
    // A complete batch reaches eof without another query.
    if (batchComplete) {
        atEof = true;
        return;
    }
    nextLimit = std::min(nextLimit * 4, kMaxBatch);
    BindContext ctx;
    ctx.limit = nextLimit;
    StmtKey key = keyFor(Query::After);
    // A field first read during the pass: the open statement lacks it.
    if (stream && key.columns != streamColumnMask)
        closeStream();
    if (stream) {
        readOnInto(spare, ctx.limit);
    } else {
        // Without a stream the next batch seeks past the current row's key and rowid; its null
        // pattern picks the statement.
        key.anchorNulls = anchorNullMask(batch, pos);
        ctx.anchorRows = &batch;
        ctx.anchorRow = pos;
        runInto(key, ctx, spare, true);
    }
    // When nothing follows, the batch is not swapped, so the last record stays current.
    if (spare.count == 0) {
        atEof = true;
        return;
    }
    adopt(spare, spare.count < ctx.limit);
}

void TableCursor::doLast()
{
    requireActive();
    checkBrowseMode();
    pendingFirst = false;
    BindContext ctx;
    ctx.limit = 1;
    // A single row; an empty result sets bof as well as eof.
    runInto(keyFor(Query::Last), ctx, spare);
    adopt(spare, false);
    atEof = true;
    atBof = batch.count == 0;
}

void TableCursor::doRefresh()
{
    requireActive();
    checkBrowseMode();
    // Giving the read lock back lets the new read see what other programs committed.
    endReadSpan();
    if (pendingFirst || pos < 0) {
        doFirst();
        return;
    }
    // The read seeks to the current key or the first one after it; when nothing is left there, the
    // cursor goes back to first.
    StmtKey key = keyFor(Query::AtOrAfter);
    key.anchorNulls = anchorNullMask(batch, pos);
    BindContext ctx;
    ctx.anchorRows = &batch;
    ctx.anchorRow = pos;
    ctx.limit = kFirstBatch;
    runInto(key, ctx, spare);
    if (spare.count == 0) {
        doFirst();
        return;
    }
    nextLimit = kFirstBatch;
    adopt(spare, spare.count < ctx.limit);
    atEof = false;
}

int TableCursor::doCount()
{
    requireActive();
    // Indexes are remade but no read span is begun. The count is read before the guard resets the
    // statement on return.
    restoreIndexes();
    Prepared &p = prepared(keyFor(Query::Count));
    bindAll(p, BindContext{});
    sqlite3_stmt *const st = p.stmt.get();
    ResetGuard guard{st};
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        const int err = sqlite3_reset(st);
        guard.stmt = nullptr;
        fail(err, QStringLiteral("counting records"));
    }
    return int(sqlite3_column_int64(st, 0));
}

QList<Value> TableCursor::convertKey(const QVariantList &values, const char *what) const
{
    const IndexInfo *ix = index();
    if (!ix)
        throw EngineError(QStringLiteral("Table '%1' has no index for a %2").arg(displayName(), QLatin1String(what)));
    // Worked example: an index of 3 fields accepts 1 to 3 values, while 0 or 4 values raise an
    // error.
    if (values.isEmpty() || values.size() > ix->cols.size())
        throw EngineError(QStringLiteral("Wrong number of key values for a %1 on index '%2' of table '%3': "
                                         "%4 given, the index has %5 fields")
                              .arg(QLatin1String(what), ix->def.name.isEmpty() ? QStringLiteral("primary") : ix->def.name,
                                   displayName())
                              .arg(values.size())
                              .arg(ix->cols.size()));
    QList<Value> out;
    out.reserve(values.size());
    for (int i = 0; i < values.size(); ++i)
        out.append(detail::toStored(fields[ix->cols[i].field], values[i]));
    return out;
}

bool TableCursor::doFindKey(const QVariantList &values)
{
    requireActive();
    checkBrowseMode();
    const QList<Value> key = convertKey(values, "key search");
    StmtKey k = keyFor(Query::FindKey);
    // The value count and the null pattern are part of the key, so each shape gets its own
    // statement.
    k.nKey = quint8(key.size());
    k.keyNulls = nullMask(key);
    BindContext ctx;
    ctx.keyValues = &key;
    ctx.limit = 1;
    runInto(k, ctx, spare);
    return adoptFound();
}

// The row a key search or a locate found becomes the current record; the
// current record stays when none was found.
bool TableCursor::adoptFound()
{
    if (spare.count == 0)
        return false;
    // With complete false, next() reads on after the found record.
    adopt(spare, false);
    pendingFirst = false;
    atEof = atBof = false;
    return true;
}

bool TableCursor::doLocate(const QString &fieldName, const QVariant &value, bool nocase)
{
    requireActive();
    checkBrowseMode();
    const int f = fieldIndex(fieldName);
    if (f < 0)
        throw EngineError(QStringLiteral("Field '%1' not found in table '%2'").arg(fieldName, displayName()));
    const Value v = detail::toStored(fields[f], value);
    StmtKey k = keyFor(Query::Locate);
    k.locateField = f;
    // Case-insensitive matching applies only to text fields.
    k.locateNoCase = nocase && detail::isTextType(fields[f].type);
    // Bit 0 marks a Null search value, which selects its own statement.
    k.keyNulls = v.kind == Value::Null ? 1u : 0u;
    BindContext ctx;
    ctx.locateValue = &v;
    ctx.limit = 1;
    runInto(k, ctx, spare);
    return adoptFound();
}

void TableCursor::doAppend()
{
    requireActive();
    checkBrowseMode();
    // A new record starts with every field Null.
    edit.reset(fields.size());
    edit.addNullRow();
    state = TableState::Insert;
}

void TableCursor::doEdit()
{
    requireActive();
    // Calling edit while already editing or inserting keeps the pending changes.
    if (state == TableState::Edit || state == TableState::Insert)
        return;
    ensurePositioned();
    if (pos < 0)
        throw EngineError(QStringLiteral("Table '%1' has no current record to edit").arg(displayName()));
    // Loading the columns first means the copy holds every stored field.
    loadCurrentRow();
    edit.reset(fields.size());
    edit.addNullRow();
    const Cell *src = batch.row(pos);
    Cell *dst = edit.row(0);
    for (int i = 0; i < fields.size(); ++i) {
        dst[i] = src[i];
        // A text or blob cell refers to its row set's arena, so its bytes are copied into edit's
        // arena.
        if (src[i].kind == Value::Text || src[i].kind == Value::Blob)
            edit.setBytes(dst[i], src[i].kind, batch.arena.data() + src[i].off, src[i].len);
    }
    editRowid = batch.rowids[size_t(pos)];
    edit.rowids[0] = editRowid;
    state = TableState::Edit;
}

sqlite3_stmt *TableCursor::writeStatement(StatementHandle &slot, const QString &sql)
{
    if (!slot) {
        const int rc = prepareStatement(db.get(), sql.toUtf8().constData(), &slot, SQLITE_PREPARE_PERSISTENT);
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("preparing a write"));
    }
    return slot.get();
}

void TableCursor::doPost()
{
    requireActive();
    if (state != TableState::Insert && state != TableState::Edit)
        notEditing();
    Cell *cells = edit.row(0);
    // The autoincrement field may stay Null because the rowid fills it.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].required && cells[i].kind == Value::Null && i != autoIncField)
            throw EngineError(QStringLiteral("Field '%1' of table '%2' requires a value").arg(fields[i].name, displayName()));
    const bool inserting = state == TableState::Insert;
    if (inserting && !insertStmt)
        writeStatement(insertStmt, insertText(fields));
    else if (!inserting && !updateStmt)
        writeStatement(updateStmt, updateText(fields));
    // The held read lock is given back before the write.
    endReadSpan();
    sqlite3_stmt *st = inserting ? insertStmt.get() : updateStmt.get();
    for (int i = 0; i < fields.size(); ++i)
        bindCell(st, i + 1, edit, cells[i]);
    // The rowid goes after the field values, in parameter fields+1.
    if (!inserting)
        sqlite3_bind_int64(st, fields.size() + 1, editRowid);
    int rc = sqlite3_step(st);
    // fail() raises before the state changes, so the record stays in insert or edit for
    // correction.
    if (rc != SQLITE_DONE) {
        rc = sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        fail(rc, inserting ? QStringLiteral("appending a record") : QStringLiteral("posting a record"));
    }
    sqlite3_reset(st);
    // Zero changed rows means the row was deleted meanwhile.
    if (!inserting && sqlite3_changes(db.get()) == 0)
        throw EngineError(QStringLiteral("The record was deleted by another user in table '%1'").arg(displayName()));
    const qint64 rowid = inserting ? sqlite3_last_insert_rowid(db.get()) : editRowid;
    // An autoincrement field left Null takes the new rowid.
    if (inserting && autoIncField >= 0 && cells[autoIncField].kind == Value::Null) {
        cells[autoIncField].kind = Value::Int;
        cells[autoIncField].i = rowid;
    }
    edit.rowids[0] = rowid;
    // The stored record becomes the current one; the next step reads on
    // from its key.
    std::swap(batch, edit);
    pos = 0;
    // With batchComplete false, next() queries on after this key.
    batchComplete = false;
    atEof = atBof = false;
    pendingFirst = false;
    state = TableState::Browse;
}

void TableCursor::doCancel()
{
    if (state == TableState::Insert || state == TableState::Edit)
        state = TableState::Browse;
}

void TableCursor::doDelete()
{
    requireActive();
    // Deleting first drops any pending insert or edit.
    doCancel();
    ensurePositioned();
    if (pos < 0)
        throw EngineError(QStringLiteral("Table '%1' has no current record to delete").arg(displayName()));
    endReadSpan();
    sqlite3_stmt *st = deleteStmt ? deleteStmt.get() : writeStatement(deleteStmt, deleteText());
    sqlite3_bind_int64(st, 1, batch.rowids[size_t(pos)]);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        rc = sqlite3_reset(st);
        fail(rc, QStringLiteral("deleting a record"));
    }
    sqlite3_reset(st);
    // Move to the record after the deleted one (or the one before at the end).
    StmtKey key = keyFor(Query::After);
    key.anchorNulls = anchorNullMask(batch, pos);
    BindContext ctx;
    ctx.anchorRows = &batch;
    ctx.anchorRow = pos;
    ctx.limit = kFirstBatch;
    runInto(key, ctx, spare);
    if (spare.count > 0) {
        adopt(spare, spare.count < ctx.limit);
        atEof = false;
    } else {
        // When nothing follows, the cursor goes to the last record; on an empty table both bof and
        // eof are set.
        doLast();
    }
}

// ---------------------------------------------------------------------- settings while open

void TableCursor::selectIndex(const QString &name)
{
    if (db) {
        checkBrowseMode();
        // The lookup happens before any change, so an unknown name leaves the current index and
        // its statements intact.
        const int found = findIndex(name);
        finalizeStatements();
        current = found;
        updateKeyFields();
        // The range values were converted for the old index's fields, so the range is dropped.
        rangeOn = false;
        rangeFrom.clear();
        rangeTo.clear();
        pendingFirst = true;
    }
    // The name is stored while closed too and is checked at open.
    indexName = name;
}

void TableCursor::setRange(const QVariantList &from, const QVariantList &to)
{
    requireActive();
    checkBrowseMode();
    // Both ends are converted before either is stored, so a bad value leaves the old range in
    // place.
    QList<Value> f = convertKey(from, "range");
    QList<Value> t = convertKey(to, "range");
    rangeFrom = std::move(f);
    rangeTo = std::move(t);
    rangeOn = true;
    pendingFirst = true;
}

void TableCursor::cancelRange()
{
    rangeOn = false;
    rangeFrom.clear();
    rangeTo.clear();
    // Only an open table needs a new first read.
    pendingFirst = db != nullptr;
}

void TableCursor::setFilterText(const QString &text)
{
    if (db) {
        checkBrowseMode();
        std::optional<FilterSql> parsed;
        if (!text.trimmed().isEmpty())
            parsed = parseFilterText(text);
        finalizeStatements();
        filterSql = std::move(parsed);
        // A first read is forced only when the filter is in use.
        if (filtered)
            pendingFirst = true;
    }
    filterText = text;
}

void TableCursor::setFiltered(bool on)
{
    if (db && on != filtered) {
        checkBrowseMode();
        pendingFirst = true;
    }
    filtered = on;
}

// ---------------------------------------------------------------------- table files

bool TableCursor::fileExists() const
{
    QString dir;
    try {
        dir = resolveDirectory(nullptr);
    } catch (const EngineError &) {
        return false;
    }
    return !findTableFile(dir, tableName).isEmpty();
}

void TableCursor::createFile(const TableDef &def)
{
    requireClosed("create the table");
    const QString name = def.name.isEmpty() ? tableName : def.name;
    if (name.isEmpty())
        throw EngineError(QStringLiteral("Cannot create a table without a name"));
    // The errors on the way name the table being created.
    const QString saved = std::exchange(tableName, name);
    struct Restore {
        QString &name;
        QString saved;
        ~Restore() { name = saved; }
    } restore{tableName, saved};
    // The scratch flag reaches file creation, which decides how the table's indexes are made.
    createTableFile(resolveDirectory(nullptr), name, def, scratch);
}

void TableCursor::deleteFile()
{
    closeTable();
    Session *session = nullptr;
    const QString dir = resolveDirectory(&session);
    deleteTableFile(dir, *session, tableName);
}

void TableCursor::emptyRecords()
{
    if (db) {
        checkBrowseMode();
        endReadSpan();
        // While open, the records are deleted through the connection and the cursor is
        // repositioned lazily; while closed, the file-level operation empties the table.
        const int rc = sqlite3_exec(db.get(), "DELETE FROM records", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("emptying the table"));
        pendingFirst = true;
        pos = -1;
        return;
    }
    Session *session = nullptr;
    const QString dir = resolveDirectory(&session);
    emptyTableFile(dir, *session, tableName);
}

TableDef TableCursor::definition() const
{
    requireActive();
    TableDef def;
    def.name = tableName;
    def.fields = fields;
    for (const IndexInfo &ix : std::as_const(indexes))
        def.indexes.append(ix.def);
    return def;
}

// ---------------------------------------------------------------------- transactions

void TableCursor::beginTransaction()
{
    requireActive();
    if (transaction)
        throw EngineError(QStringLiteral("Table '%1' is already in a transaction").arg(displayName()));
    endReadSpan();
    // BEGIN IMMEDIATE takes the write lock at once. deferIndexes then drops indexes inside the
    // transaction, so a rollback restores them.
    const int rc = sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("starting a transaction"));
    transaction = true;
    deferIndexes();
}

void TableCursor::commitTransaction()
{
    requireActive();
    if (!transaction)
        return;
    checkBrowseMode();
    // Indexes set aside are remade inside the transaction before COMMIT.
    restoreIndexes();
    const int rc = sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("committing"));
    transaction = false;
}

void TableCursor::rollbackTransaction()
{
    requireActive();
    if (!transaction)
        return;
    doCancel();
    // The ROLLBACK result is ignored; the cursor's state is reset either way.
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    transaction = false;
    deferredIndexes.clear();   // the rollback brought them back
    pendingFirst = true;
    pos = -1;
}

} // namespace data
