#include "data/TableCursor.h"

namespace data {

Table::Table() : d(std::make_unique<TableCursor>(this)) {}

Table::~Table()
{
    try {
        d->closeTable();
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

void Table::setIndexName(const QString &name) { d->selectIndex(name); }
QString Table::indexName() const { return d->schema.indexName(); }

void Table::setScratch(bool on) { d->connection.setScratch(on); }
bool Table::scratch() const { return d->connection.scratch(); }
void Table::setCacheSizeKiB(int kib) { d->connection.setCacheKiB(kib); }

void Table::open() { d->openTable(); }
void Table::close() { d->closeTable(); }
bool Table::active() const { return d->connection.isOpen(); }
TableState Table::state() const { return d->state; }
void Table::refresh() { d->doRefresh(); }

void Table::setHoldReadLock(bool on)
{
    d->holdReads = on;
    if (!on)
        d->endReadSpan();
}

void Table::releaseReadLock() { d->endReadSpan(); }

void Table::first() { d->doFirst(); }
void Table::next() { d->doNext(); }
void Table::last() { d->doLast(); }

bool Table::eof() const
{
    d->requireActive();
    d->ensurePositioned();
    return d->atEof;
}

bool Table::bof() const
{
    d->requireActive();
    d->ensurePositioned();
    return d->atBof;
}

bool Table::isEmpty() const
{
    d->requireActive();
    d->ensurePositioned();
    return d->pos < 0;
}

int Table::recordCount() const { return d->doCount(); }

bool Table::findKey(const QVariantList &values) { return d->doFindKey(values); }
void Table::setRange(const QVariantList &from, const QVariantList &to) { d->setRange(from, to); }
void Table::cancelRange() { d->cancelRange(); }

void Table::setFilter(const QString &text) { d->setFilterText(text); }
QString Table::filter() const { return d->condition.filterText(); }
void Table::setFiltered(bool on) { d->setFiltered(on); }
bool Table::filtered() const { return d->condition.filtered(); }

bool Table::locate(const QString &fieldName, const QVariant &value, bool caseInsensitive)
{
    return d->doLocate(fieldName, value, caseInsensitive);
}

int Table::fieldCount() const { return d->schema.fieldCount(); }

Field Table::field(int index)
{
    d->requireActive();
    if (index < 0 || index >= d->schema.fieldCount())
        throw EngineError(QStringLiteral("Field number %1 not found in table '%2'").arg(index).arg(d->displayName()));
    return Field(this, index);
}

Field Table::fieldByName(const QString &name)
{
    d->requireActive();
    return Field(this, d->schema.requireFieldIndex(name));
}

Field *Table::findField(const QString &name)
{
    if (!d->connection.isOpen())
        return nullptr;
    const int index = d->schema.fieldIndex(name);
    return index < 0 ? nullptr : &d->fieldObjects[size_t(index)];
}

void Table::append() { d->doAppend(); }
void Table::insert() { d->doAppend(); }
void Table::edit() { d->doEdit(); }
void Table::post() { d->doPost(); }
void Table::cancel() { d->doCancel(); }
void Table::deleteRecord() { d->doDelete(); }

bool Table::exists() const { return d->location.exists(); }
void Table::createTable(const TableDef &def) { d->createFile(def); }
void Table::deleteTable() { d->deleteFile(); }
void Table::emptyTable() { d->emptyRecords(); }

void Table::startTransaction() { d->beginTransaction(); }
void Table::commit() { d->commitTransaction(); }
void Table::rollback() { d->rollbackTransaction(); }
bool Table::inTransaction() const { return d->transaction; }

TableDef Table::definition() const
{
    d->requireActive();
    return d->schema.definition();
}

} // namespace data
