/*
 * Stores, deletes and empties the records of an open table through prepared statements, kept until
 * clear(). Every write first gives back the cache's read lock and drops any kept rows, because the
 * table is about to change. After a store, the record buffer takes the written row as current and
 * the navigator settles on it; after a delete, the navigator moves off the deleted record.
 */
#include "data/RecordEditor.h"

#include "data/Engine.h"

namespace data::detail {

// Fields are checked in schema order, so the error names the first empty required field.
void checkRequired(const TableSchema &schema, const Cell *cells, const QString &table)
{
    const QList<FieldDef> &fields = schema.fields();
    const int autoInc = schema.autoIncField();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].required && cells[i].kind == Value::Null && i != autoInc)
            throw EngineError(ErrorKind::MissingValue,
                              QStringLiteral("Field '%1' of table '%2' requires a value").arg(fields[i].name, table));
}

void RecordEditor::append()
{
    // A record still being edited is stored first; if that post throws, no insert starts.
    postPending();
    m_records.startInsert();
}

void RecordEditor::edit()
{
    // Calling edit() while already editing keeps the pending changes.
    if (m_records.editing())
        return;
    // A stale buffer has no position until this call reads the first record.
    m_records.ensurePositioned();
    if (!m_records.hasCurrent())
        throw EngineError(ErrorKind::WrongState,
                          QStringLiteral("Table '%1' has no current record to edit").arg(m_connection.table()));
    m_records.startEdit();
}

void RecordEditor::prepare(StatementHandle &slot, const QString &sql)
{
    // The persistent flag fits statements that are kept for the table's whole opening.
    const int rc = prepareStatement(m_connection.handle(), sql.toUtf8().constData(), &slot, SQLITE_PREPARE_PERSISTENT);
    if (rc != SQLITE_OK)
        m_connection.fail(rc, QStringLiteral("preparing a write"));
}

void RecordEditor::post()
{
    if (!m_records.editing())
        m_records.notEditing();
    const QList<FieldDef> &fields = m_schema.fields();
    const Cell *cells = m_records.editedCells();
    checkRequired(m_schema, cells, m_connection.table());
    const bool inserting = m_records.state() == TableState::Insert;
    StatementHandle &slot = inserting ? m_insert : m_update;
    if (!slot)   // the text is made once, not for every record
        prepare(slot, inserting ? insertText(fields) : updateText(fields));
    sqlite3_stmt *const st = slot.get();
    // The write goes ahead without the read lock, and the kept rows would no longer match the
    // table.
    m_statements.releaseReadLock();
    m_statements.forgetKept();
    // Fields bind to parameters 1 to n. An update also binds its row id at n+1.
    for (int i = 0; i < fields.size(); ++i)
        bindCell(st, i + 1, m_records.edited(), cells[i]);
    if (!inserting)
        sqlite3_bind_int64(st, fields.size() + 1, m_records.editedRowid());
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        // The reset returns the step's error code. The bindings are cleared so no bytes stay
        // referenced, and the record stays in Insert or Edit because keepPosted is not reached.
        rc = sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        m_connection.fail(rc, inserting ? QStringLiteral("appending a record") : QStringLiteral("posting a record"));
    }
    sqlite3_reset(st);
    // An update that touched no row found no record under that row id.
    if (!inserting && sqlite3_changes(m_connection.handle()) == 0)
        throw EngineError(
            ErrorKind::RecordDeleted,
            QStringLiteral("The record was deleted by another user in table '%1'").arg(m_connection.table()));
    m_records.keepPosted(inserting ? sqlite3_last_insert_rowid(m_connection.handle()) : m_records.editedRowid());
    m_navigator.settleOnPosted();
}

void RecordEditor::remove()
{
    // A pending edit is dropped, not posted, before the current record is deleted.
    cancel();
    m_records.ensurePositioned();
    if (!m_records.hasCurrent())
        throw EngineError(ErrorKind::WrongState,
                          QStringLiteral("Table '%1' has no current record to delete").arg(m_connection.table()));
    m_statements.releaseReadLock();
    m_statements.forgetKept();
    if (!m_delete)
        prepare(m_delete, deleteText());
    sqlite3_stmt *const st = m_delete.get();
    sqlite3_bind_int64(st, 1, m_records.rows().rowids[size_t(m_records.position())]);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        rc = sqlite3_reset(st);
        m_connection.fail(rc, QStringLiteral("deleting a record"));
    }
    sqlite3_reset(st);
    m_navigator.moveOffDeleted();
}

void RecordEditor::removeAll()
{
    postPending();
    m_statements.releaseReadLock();
    m_statements.forgetKept();
    const int rc = m_connection.exec("DELETE FROM records");
    if (rc != SQLITE_OK)
        m_connection.fail(rc, QStringLiteral("emptying the table"));
    // The next read positions afresh, finding no record.
    m_records.markStale();
}

void RecordEditor::clear() noexcept
{
    // With the slots empty, the next post or remove prepares its statement again.
    m_insert.reset();
    m_update.reset();
    m_delete.reset();
}

} // namespace data::detail
