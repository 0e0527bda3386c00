#include "data/TableCursor.h"

#include <algorithm>
#include <utility>

namespace data {

using namespace detail;

// ---------------------------------------------------------------------- errors

void TableCursor::fail(int rc, const QString &doing) const
{
    connection.fail(rc, doing);
}

void TableCursor::notOpen() const
{
    throw EngineError(QStringLiteral("Table '%1' is not open").arg(displayName()));
}

void TableCursor::fieldMissing(int field) const
{
    requireActive();
    throw EngineError(QStringLiteral("Field number %1 not found in table '%2'").arg(field).arg(displayName()));
}

void TableCursor::notEditing() const
{
    throw EngineError(QStringLiteral("Table '%1' is not in edit or insert mode").arg(displayName()));
}

const Cell &TableCursor::nullCell()
{
    static const Cell null = [] {
        Cell c{};
        c.kind = Value::Null;
        return c;
    }();
    return null;
}

void TableCursor::requireClosed(const char *what) const
{
    if (connection.isOpen())
        throw EngineError(QStringLiteral("Cannot %1 while table '%2' is open").arg(QLatin1String(what), displayName()));
}

void TableCursor::openTable()
{
    if (connection.isOpen())
        return;
    Session *session = nullptr;
    const QString path = location.existingFile(&session);
    connection.open(path, displayName());
    try {
        schema.load(connection.handle(), *session, displayName(), path);
        connection.applyPragmas();
        condition.parseFilter(schema.fields(), displayName());
        fieldObjects.clear();
        for (int i = 0; i < schema.fieldCount(); ++i)
            fieldObjects.push_back(Field(q, i));
    } catch (...) {
        releaseConnection();
        throw;
    }
    batch.reset(schema.fieldCount());
    spare.reset(schema.fieldCount());
    edit.reset(schema.fieldCount());
    pos = -1;
    atEof = atBof = true;
    pendingFirst = true;
    state = TableState::Browse;
    if (Database *found = location.database()) {
        database = found;
        database->attach(q);
    }
}

void TableCursor::finalizeStatements()
{
    closeStream();
    statements.clear();
    rowStmt.reset();
    insertStmt.reset();
    updateStmt.reset();
    deleteStmt.reset();
}

void TableCursor::beginReadSpan()
{
    if (!holdReads || readSpan || transaction || !connection.isOpen() || !sqlite3_get_autocommit(connection.handle()))
        return;
    if (connection.exec("BEGIN") == SQLITE_OK)
        readSpan = true;
}

// Ends the read transaction, which gives the read lock back; a write
// after it commits on its own, as without the hold.
void TableCursor::endReadSpan() noexcept
{
    closeStream();
    if (!readSpan)
        return;
    readSpan = false;
    if (connection.exec("COMMIT") != SQLITE_OK)
        connection.exec("ROLLBACK");
}

void TableCursor::releaseConnection()
{
    endReadSpan();
    finalizeStatements();
    if (connection.isOpen() && transaction)
        connection.exec("ROLLBACK");
    connection.close();
    transaction = false;
    schema.clear();
    fieldObjects.clear();
    condition.close();
    usedFields = 0;
    state = TableState::Inactive;
}

void TableCursor::closeTable()
{
    if (!connection.isOpen())
        return;
    releaseConnection();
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
    condition.describe(k);
    const int width = schema.fieldCount();
    if (query != Query::Count && usedFields != 0 && width <= 64) {
        const quint64 all = width == 64 ? kAllColumns : (quint64(1) << width) - 1;
        const quint64 wanted = (usedFields | schema.keyFields()) & all;
        if (wanted != all)
            k.columns = wanted;
    }
    return k;
}

TableCursor::Prepared &TableCursor::prepared(const StmtKey &k)
{
    auto it = statements.find(k);
    if (it != statements.end())
        return it->second;
    StatementText text = queryText(k, index(), schema.fields(), schema.autoIncField(), condition.filterSql(),
                                   condition.filterParameterCount());
    Prepared p;
    const int rc = prepareStatement(connection.handle(), text.sql.toUtf8().constData(), &p.stmt, SQLITE_PREPARE_PERSISTENT);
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
    int n = 1;
    for (const BindOp &b : p.binds) {
        switch (b.source) {
        case FromValue:
            bindValue(st, n, condition.rangeFrom(b.index));
            break;
        case ToValue:
            bindValue(st, n, condition.rangeTo(b.index));
            break;
        case KeyValue:
            bindValue(st, n, (*ctx.keyValues)[b.index]);
            break;
        case AnchorKey: {
            const Cell &c = ctx.anchorRows->row(ctx.anchorRow)[index()->cols[b.index].field];
            bindCell(st, n, *ctx.anchorRows, c, ctx.stream);
            break;
        }
        case AnchorRowid:
            sqlite3_bind_int64(st, n, ctx.anchorRows->rowids[size_t(ctx.anchorRow)]);
            break;
        case FilterParam:
            bindValue(st, n, condition.filterParameter(b.index));
            break;
        case LimitParam:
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
    const size_t ncols = size_t(schema.fieldCount());
    const int fetched = int(columns.size());
    const int *columnFields = columns.constData();
    const bool partial = fetched + (rowidField >= 0 ? 1 : 0) != int(ncols);
    Cell notLoaded{};
    notLoaded.kind = kNotLoaded;
    int rc = SQLITE_DONE;
    while (out.count < limit) {
        rc = sqlite3_step(st);
        if (rc != SQLITE_ROW)
            break;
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
bool TableCursor::stepBatch(const Prepared &p, RowSet &out, int limit, bool keepOpen)
{
    sqlite3_stmt *const st = p.stmt.get();
    out.reset(schema.fieldCount());
    ResetGuard guard{st};
    int rc = stepInto(st, p.columnFields, p.rowidField, out, limit);
    if (rc == SQLITE_ROW && keepOpen) {
        guard.stmt = nullptr;
        return true;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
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
    connection.remakeIndexes();
    beginReadSpan();
    Prepared &p = prepared(key);
    ctx.stream = mayStream && readSpan;
    bindAll(p, ctx);
    if (stepBatch(p, out, ctx.limit, ctx.stream)) {
        stream = &p;
        streamColumnMask = key.columns;
    }
}

// The next batch of a pass from its open statement.
void TableCursor::readOnInto(RowSet &out, int limit)
{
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
    if (!rowStmt) {
        const int rc = prepareStatement(connection.handle(), rowByIdText(schema.fields()).toUtf8().constData(), &rowStmt,
                                        SQLITE_PREPARE_PERSISTENT);
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("preparing a query"));
    }
    sqlite3_stmt *const st = rowStmt.get();
    sqlite3_bind_int64(st, 1, rows.rowids[size_t(r)]);
    ResetGuard guard{st};
    const int rc = sqlite3_step(st);
    for (int i = 0; i < schema.fieldCount(); ++i) {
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
    for (int i = 0; i < schema.fieldCount(); ++i) {
        if (cells[i].kind == kNotLoaded) {
            loadRow(batch, pos);
            return;
        }
    }
}

void TableCursor::adopt(RowSet &rows, bool complete)
{
    std::swap(batch, rows);
    pos = batch.count > 0 ? 0 : -1;
    batchComplete = complete;
}

void TableCursor::doFirst()
{
    requireActive();
    checkBrowseMode();
    pendingFirst = false;
    nextLimit = kFirstBatch;
    BindContext ctx;
    ctx.limit = nextLimit;
    runInto(keyFor(Query::First), ctx, spare, true);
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
    if (pos + 1 < batch.count) {
        ++pos;
        return;
    }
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
        key.anchorNulls = anchorNullMask(batch, pos);
        ctx.anchorRows = &batch;
        ctx.anchorRow = pos;
        runInto(key, ctx, spare, true);
    }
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
    runInto(keyFor(Query::Last), ctx, spare);
    adopt(spare, false);
    atEof = true;
    atBof = batch.count == 0;
}

void TableCursor::doRefresh()
{
    requireActive();
    checkBrowseMode();
    endReadSpan();
    if (pendingFirst || pos < 0) {
        doFirst();
        return;
    }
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
    connection.remakeIndexes();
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

bool TableCursor::doFindKey(const QVariantList &values)
{
    requireActive();
    checkBrowseMode();
    const QList<Value> key = schema.keyValues(values, "key search");
    StmtKey k = keyFor(Query::FindKey);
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
    adopt(spare, false);
    pendingFirst = false;
    atEof = atBof = false;
    return true;
}

bool TableCursor::doLocate(const QString &fieldName, const QVariant &value, bool nocase)
{
    requireActive();
    checkBrowseMode();
    const int f = schema.requireFieldIndex(fieldName);
    const Value v = detail::toStored(schema.field(f), value);
    StmtKey k = keyFor(Query::Locate);
    k.locateField = f;
    k.locateNoCase = nocase && detail::isTextType(schema.field(f).type);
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
    edit.reset(schema.fieldCount());
    edit.addNullRow();
    state = TableState::Insert;
}

void TableCursor::doEdit()
{
    requireActive();
    if (state == TableState::Edit || state == TableState::Insert)
        return;
    ensurePositioned();
    if (pos < 0)
        throw EngineError(QStringLiteral("Table '%1' has no current record to edit").arg(displayName()));
    loadCurrentRow();
    edit.reset(schema.fieldCount());
    edit.addNullRow();
    const Cell *src = batch.row(pos);
    Cell *dst = edit.row(0);
    for (int i = 0; i < schema.fieldCount(); ++i) {
        dst[i] = src[i];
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
        const int rc = prepareStatement(connection.handle(), sql.toUtf8().constData(), &slot, SQLITE_PREPARE_PERSISTENT);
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
    const QList<FieldDef> &fields = schema.fields();
    const int autoIncField = schema.autoIncField();
    Cell *cells = edit.row(0);
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].required && cells[i].kind == Value::Null && i != autoIncField)
            throw EngineError(QStringLiteral("Field '%1' of table '%2' requires a value").arg(fields[i].name, displayName()));
    const bool inserting = state == TableState::Insert;
    if (inserting && !insertStmt)
        writeStatement(insertStmt, insertText(fields));
    else if (!inserting && !updateStmt)
        writeStatement(updateStmt, updateText(fields));
    endReadSpan();
    sqlite3_stmt *st = inserting ? insertStmt.get() : updateStmt.get();
    for (int i = 0; i < fields.size(); ++i)
        bindCell(st, i + 1, edit, cells[i]);
    if (!inserting)
        sqlite3_bind_int64(st, fields.size() + 1, editRowid);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        rc = sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        fail(rc, inserting ? QStringLiteral("appending a record") : QStringLiteral("posting a record"));
    }
    sqlite3_reset(st);
    if (!inserting && sqlite3_changes(connection.handle()) == 0)
        throw EngineError(QStringLiteral("The record was deleted by another user in table '%1'").arg(displayName()));
    const qint64 rowid = inserting ? sqlite3_last_insert_rowid(connection.handle()) : editRowid;
    if (inserting && autoIncField >= 0 && cells[autoIncField].kind == Value::Null) {
        cells[autoIncField].kind = Value::Int;
        cells[autoIncField].i = rowid;
    }
    edit.rowids[0] = rowid;
    // The stored record becomes the current one; the next step reads on
    // from its key.
    std::swap(batch, edit);
    pos = 0;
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
        doLast();
    }
}

// ---------------------------------------------------------------------- settings while open

void TableCursor::selectIndex(const QString &name)
{
    if (connection.isOpen()) {
        checkBrowseMode();
        schema.selectIndex(name);
        finalizeStatements();
        condition.cancelRange();
        pendingFirst = true;
        return;
    }
    schema.selectIndex(name);
}

void TableCursor::setRange(const QVariantList &from, const QVariantList &to)
{
    requireActive();
    checkBrowseMode();
    QList<Value> f = schema.keyValues(from, "range");
    QList<Value> t = schema.keyValues(to, "range");
    condition.setRange(std::move(f), std::move(t));
    pendingFirst = true;
}

void TableCursor::cancelRange()
{
    condition.cancelRange();
    pendingFirst = connection.isOpen();
}

void TableCursor::setFilterText(const QString &text)
{
    if (connection.isOpen()) {
        checkBrowseMode();
        condition.setFilter(text, schema.fields(), displayName());
        finalizeStatements();
        if (condition.filtered())
            pendingFirst = true;
        return;
    }
    condition.setFilterText(text);
}

void TableCursor::setFiltered(bool on)
{
    if (connection.isOpen() && on != condition.filtered()) {
        checkBrowseMode();
        pendingFirst = true;
    }
    condition.setFiltered(on);
}

// ---------------------------------------------------------------------- table files

void TableCursor::createFile(const TableDef &def)
{
    requireClosed("create the table");
    location.create(def, connection.scratch());
}

void TableCursor::deleteFile()
{
    closeTable();
    location.remove();
}

void TableCursor::emptyRecords()
{
    if (connection.isOpen()) {
        checkBrowseMode();
        endReadSpan();
        const int rc = connection.exec("DELETE FROM records");
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("emptying the table"));
        pendingFirst = true;
        pos = -1;
        return;
    }
    location.empty();
}

// ---------------------------------------------------------------------- transactions

void TableCursor::beginTransaction()
{
    requireActive();
    if (transaction)
        throw EngineError(QStringLiteral("Table '%1' is already in a transaction").arg(displayName()));
    endReadSpan();
    const int rc = connection.exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("starting a transaction"));
    transaction = true;
    connection.setIndexesAside(schema.indexes());
}

void TableCursor::commitTransaction()
{
    requireActive();
    if (!transaction)
        return;
    checkBrowseMode();
    connection.remakeIndexes();
    const int rc = connection.exec("COMMIT");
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
    connection.exec("ROLLBACK");
    transaction = false;
    connection.forgetIndexesSetAside();
    pendingFirst = true;
    pos = -1;
}

} // namespace data
