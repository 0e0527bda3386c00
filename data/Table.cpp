#include "data/Table.h"

#include "data/KeySearch.h"
#include "data/Navigator.h"
#include "data/RecordBuffer.h"
#include "data/RecordEditor.h"
#include "data/RowCondition.h"
#include "data/StatementCache.h"
#include "data/TableConnection.h"
#include "data/TableLocation.h"
#include "data/TableParts.h"
#include "data/TableSchema.h"
#include "data/TableTransaction.h"

#include <algorithm>
#include <vector>

namespace data {

// The parts of a table, each with one concern; the table checks that it is
// open, posts the record being edited before anything moves the current
// record or changes what is visible, and hands each operation to its part.
struct Table::Private {
    // The record buffer gets its rows through the navigator.
    explicit Private(Table *table) : q(table) { records.setSource(&navigator); }

    void open();
    void close();
    void release() noexcept;
    detail::FilterLimits filterLimits() const;

    void requireOpen() const { records.requireOpen(); }
    void requireClosed(const char *what) const
    {
        if (connection.isOpen())
            throw EngineError(
                ErrorKind::WrongState,
                QStringLiteral("Cannot %1 while table '%2' is open").arg(QLatin1String(what), location.tableName()));
    }
    // Before a move: open, and the record being edited posted.
    void beforeMove()
    {
        requireOpen();
        editor.postPending();
    }
    // The first record current when the rows read no longer answer.
    void ensurePositioned()
    {
        // Const members reach this through d, a pointer, so they can still post the edit and move.
        if (records.stale()) {
            editor.postPending();
            navigator.first();
        }
    }

    Table *q;
    detail::TableLocation location;
    detail::TableConnection connection;
    detail::TableSchema schema;
    detail::RowCondition condition;
    // Members are built in declaration order, so connection, schema and condition exist before
    // statements takes references to them.
    detail::StatementCache statements{connection, schema, condition};
    detail::RecordBuffer records{location, schema};
    detail::Navigator navigator{schema, statements, records};
    detail::KeySearch search{schema, statements, records, navigator};
    detail::RecordEditor editor{connection, schema, statements, records, navigator};
    detail::TableTransaction transaction{connection, schema, statements};
    // One Field per schema field, built at open and cleared at release, so findField can return a
    // pointer into it.
    std::vector<Field> fields;   // what findField hands out
    Database *database = nullptr;
};

void Table::Private::open()
{
    // Opening an open table does nothing.
    if (connection.isOpen())
        return;
    Session *session = nullptr;
    const QString path = location.existingFile(&session);
    connection.open(path, location.tableName());
    // The connection is open at this point, so a failure releases it before rethrowing.
    try {
        schema.load(connection.handle(), *session, location.tableName(), path);
        connection.applyPragmas();
        condition.parseFilter(schema.fields(), location.tableName(), filterLimits());
    } catch (...) {
        release();
        throw;
    }
    records.open();
    navigator.reset();
    for (int i = 0; i < schema.fieldCount(); ++i)
        fields.push_back(Field(&records, i));
    if (Database *found = location.database()) {
        database = found;
        database->attach(q);
    }
}

// What the filter may take of the engine's limits: it stands beside a range,
// a seek past a record with its row id and the LIMIT, each naming the key
// fields, in a text that names them and the fields a few times over.
detail::FilterLimits Table::Private::filterLimits() const
{
    qsizetype widestKey = 0;
    for (const detail::IndexInfo &ix : schema.indexes())
        widestKey = std::max(widestKey, ix.cols.size());
    // Three values per key field (range from, range to, seek anchor), plus the row id and the
    // LIMIT. For example, a widest key of 2 fields gives 8.
    const int statementValues = 3 * int(widestKey) + 2;
    // For example, a select list of 100 bytes gives 16 * 100 + 4096 = 5696 bytes.
    const qint64 statementBytes = 16 * qint64(detail::selectList(schema.fields()).toUtf8().size()) + 4096;
    return detail::filterLimits(connection.handle(), statementValues, statementBytes);
}

// Statements first, then the transaction, then the connection.
void Table::Private::release() noexcept
{
    // The read lock goes first, closing any open pass; statements are finalized before the
    // transaction is abandoned and the connection closed.
    statements.releaseReadLock();
    statements.clear();
    editor.clear();
    transaction.abandon();
    connection.close();
    schema.clear();
    condition.close();
    records.close();
    fields.clear();
}

void Table::Private::close()
{
    if (!connection.isOpen())
        return;
    release();
    if (database) {
        // database is cleared before detaching, so a later close does not detach again.
        Database *was = database;
        database = nullptr;
        was->detach(q);
    }
}

Table::Table() : d(std::make_unique<Private>(this)) {}

detail::TableParts Table::parts()
{
    d->requireOpen();
    return {d->location, d->connection, d->schema, d->statements, d->records};
}

Table::~Table()
{
    // A destructor must not throw, so any failure while closing is dropped.
    try {
        d->close();
    } catch (...) {
        // closing only releases the file
    }
}

void Table::setDatabaseName(const QString &alias)
{
    d->requireClosed("change the database");
    d->location.setDatabaseName(alias);
}
QString Table::databaseName() const { return d->location.databaseName(); }

void Table::setTableName(const QString &name)
{
    d->requireClosed("change the table name");
    d->location.setTableName(name);
}
QString Table::tableName() const { return d->location.tableName(); }
QString Table::fileName() const { return d->connection.isOpen() ? d->connection.path() : QString(); }
QString Table::directory() const { return d->location.directory(); }

void Table::setIndexName(const QString &name)
{
    if (!d->connection.isOpen()) {
        // While closed only the name is stored; the statements, range and records are set up at
        // open.
        d->schema.selectIndex(name);
        return;
    }
    d->editor.postPending();
    d->schema.selectIndex(name);
    // Prepared statements are built for the old index, and the range holds that index's key
    // values, so both are dropped.
    d->statements.clear();
    d->condition.cancelRange();
    d->records.markStale();
}
QString Table::indexName() const { return d->schema.indexName(); }

void Table::setScratch(bool on) { d->connection.setScratch(on); }
bool Table::scratch() const { return d->connection.scratch(); }
void Table::setCacheSizeKiB(int kib) { d->connection.setCacheKiB(kib); }

void Table::open() { d->open(); }
void Table::close() { d->close(); }
bool Table::active() const { return d->connection.isOpen(); }
TableState Table::state() const { return d->records.state(); }

void Table::refresh()
{
    d->beforeMove();
    d->navigator.refresh();
}

void Table::setHoldReadLock(bool on) { d->statements.setHoldReadLock(on); }
void Table::releaseReadLock() { d->statements.releaseReadLock(); }

void Table::first()
{
    d->beforeMove();
    d->navigator.first();
}

void Table::next()
{
    d->beforeMove();
    d->navigator.next();
}

void Table::last()
{
    d->beforeMove();
    d->navigator.last();
}

bool Table::eof() const
{
    d->requireOpen();
    d->ensurePositioned();
    return d->navigator.eof();
}

bool Table::bof() const
{
    d->requireOpen();
    d->ensurePositioned();
    return d->navigator.bof();
}

bool Table::isEmpty() const
{
    d->requireOpen();
    d->ensurePositioned();
    return !d->records.hasCurrent();
}

int Table::recordCount() const
{
    d->requireOpen();
    return d->navigator.count();
}

bool Table::findKey(const QVariantList &values)
{
    d->beforeMove();
    return d->search.findKey(values);
}

void Table::setRange(const QVariantList &from, const QVariantList &to)
{
    d->beforeMove();
    // Both ends become key values of the current index before the range is set.
    QList<detail::Value> f = d->schema.keyValues(from, "range");
    QList<detail::Value> t = d->schema.keyValues(to, "range");
    d->condition.setRange(std::move(f), std::move(t));
    d->records.markStale();
}

void Table::cancelRange()
{
    d->condition.cancelRange();
    // A closed table has no records to mark.
    if (d->connection.isOpen())
        d->records.markStale();
}

void Table::setFilter(const QString &text)
{
    if (!d->connection.isOpen()) {
        // The text is parsed at open, against the fields loaded then.
        d->condition.setFilterText(text);
        return;
    }
    d->editor.postPending();
    d->condition.setFilter(text, d->schema.fields(), d->location.tableName(), d->filterLimits());
    d->statements.clear();
    // A filter that is not applied does not change which records are visible.
    if (d->condition.filtered())
        d->records.markStale();
}
QString Table::filter() const { return d->condition.filterText(); }

void Table::setFiltered(bool on)
{
    // Only a real change on an open table posts the edit and marks the records stale.
    if (d->connection.isOpen() && on != d->condition.filtered()) {
        d->editor.postPending();
        d->records.markStale();
    }
    d->condition.setFiltered(on);
}
bool Table::filtered() const { return d->condition.filtered(); }

bool Table::locate(const QString &fieldName, const QVariant &value, bool caseInsensitive)
{
    d->beforeMove();
    return d->search.locate(fieldName, value, caseInsensitive);
}

int Table::fieldCount() const { return d->schema.fieldCount(); }

Field Table::field(int index)
{
    d->records.requireField(index);
    return Field(&d->records, index);
}

Field Table::fieldByName(const QString &name)
{
    d->requireOpen();
    return Field(&d->records, d->schema.requireFieldIndex(name));
}

Field *Table::findField(const QString &name)
{
    if (!d->connection.isOpen())
        return nullptr;
    const int index = d->schema.fieldIndex(name);
    // The pointer stays valid until close clears fields.
    return index < 0 ? nullptr : &d->fields[size_t(index)];
}

void Table::append()
{
    d->requireOpen();
    d->editor.append();
}
void Table::insert() { append(); }

void Table::edit()
{
    d->requireOpen();
    d->editor.edit();
}

void Table::post()
{
    d->requireOpen();
    d->editor.post();
}

// Works without an open table.
void Table::cancel() { d->editor.cancel(); }

void Table::deleteRecord()
{
    d->requireOpen();
    d->editor.remove();
}

bool Table::exists() const { return d->location.exists(); }

void Table::createTable(const TableDef &def)
{
    d->requireClosed("create the table");
    d->location.create(def, d->connection.scratch());
}

void Table::deleteTable()
{
    // The file is closed before it is removed.
    d->close();
    d->location.remove();
}

void Table::emptyTable()
{
    // On an open table the records are deleted through the editor; otherwise the file is emptied
    // directly.
    if (d->connection.isOpen())
        d->editor.removeAll();
    else
        d->location.empty(d->connection.scratch());
}

void Table::startTransaction()
{
    d->requireOpen();
    d->transaction.begin();
}

void Table::commit()
{
    d->requireOpen();
    // Without a transaction, commit and rollback do nothing.
    if (!d->transaction.active())
        return;
    // The pending edit is posted so that it is part of what commits.
    d->editor.postPending();
    d->transaction.commit();
}

void Table::rollback()
{
    d->requireOpen();
    if (!d->transaction.active())
        return;
    d->editor.cancel();
    d->transaction.rollback();
    // The rolled-back rows may differ from those buffered, so the next read fetches again.
    d->records.markStale();
}

bool Table::inTransaction() const { return d->transaction.active(); }

TableDef Table::definition() const
{
    d->requireOpen();
    return d->schema.definition();
}

} // namespace data
