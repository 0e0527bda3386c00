#pragma once

// A table component: one table of a database, opened shared, walked through
// its current index. Failures raise data::EngineError.
//
// A pass never keeps the table file locked between two records: rows are read
// in batches in index order and every statement is reset before first() or
// next() returns, so other programs can write to the table meanwhile; unless
// the caller asks for the read lock to be held (setHoldReadLock). The first
// pass over the whole table after an ordered load (data/OrderedLoad.h) takes
// the records from memory while the file is as the load left it.

#include "data/Engine.h"
#include "data/Field.h"
#include "data/Types.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace data {

namespace detail {
struct TableParts;
}

class Table : public DataSet {
public:
    Table();
    ~Table() override;
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    // Which table: the alias (database name, looked up in the default session;
    // a directory path is accepted as well) and the table name. Both may be
    // set only while closed.
    void setDatabaseName(const QString &alias);
    QString databaseName() const;
    void setTableName(const QString &name);
    QString tableName() const;
    QString fileName() const;   // the table's file while open
    // The directory of the table's database (which opens if need be);
    // EngineError when the database is not defined.
    QString directory() const;

    // The current index by name, without regard to case; empty selects the
    // primary index. An unknown name is an EngineError when the table opens
    // (or at once while it is open).
    void setIndexName(const QString &name);
    QString indexName() const;

    // Settings for a table the tool owns and rebuilds (the extract): the file
    // is not synced, its journal kept in memory (a crash may lose the table)
    // and its page cache is 64 MiB unless set below. Set before open. Set
    // before createTable, the table's non-unique indexes also hold every
    // field, so that a pass reads the index alone; a transaction begun on the
    // empty table makes those indexes once, at its end.
    void setScratch(bool on);
    bool scratch() const;
    // Page cache of this table's connection in KiB (0: the default, which is
    // SQLite's own for shared tables). Set before open.
    void setCacheSizeKiB(int kib);

    void open();   // opens the database when it is not connected; positions on the first record
    void close() override;   // an open transaction is rolled back
    bool active() const;
    TableState state() const;
    void refresh();  // the next read sees changes committed by other programs
    // While on, the read lock a read takes is kept until releaseReadLock(),
    // so a long run of short reads, such as a key range per contributor,
    // takes the lock once rather than once a read, and a pass reads on from
    // its open statement instead of seeking again for every batch. Other
    // programs cannot write to the table meanwhile: the holder gives the lock
    // back every few milliseconds (before the window processes messages), or
    // holds it on purpose for a pass that nobody may change under it. A
    // write and close() give it back first, as does turning the hold off;
    // refresh() gives it back and takes it anew for its own read.
    void setHoldReadLock(bool on);
    void releaseReadLock();

    // Navigation over visible records in the current index order. After the
    // last record next() sets eof and the last record stays current; last()
    // positions on the last record and sets eof, as first() sets bof.
    void first();
    void next();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    int recordCount() const;  // visible records, respecting filter and range

    // Key search on the leading fields of the current index, one value per
    // field, each converted to the field's type (ConversionError when it
    // cannot be). More values than the index has fields is an EngineError.
    // Not found: false, and the current record stays.
    bool findKey(const QVariantList &values);
    // Key range on the leading fields of the current index, both ends
    // included; positions on the first record of the range.
    void setRange(const QVariantList &from, const QVariantList &to);
    void cancelRange();

    // Filter expression (e.g. "LevelID<>3") and the filtered switch. Text that
    // cannot be parsed or names an unknown field is an EngineError (at once
    // while open, else at open).
    void setFilter(const QString &text);
    QString filter() const;
    void setFiltered(bool on);
    bool filtered() const;

    // The first visible record, in index order, whose field equals the value.
    bool locate(const QString &fieldName, const QVariant &value, bool caseInsensitive = true);

    int fieldCount() const;
    Field field(int index);
    Field fieldByName(const QString &name);   // without regard to case; EngineError when absent
    Field *findField(const QString &name);    // nullptr when absent (pointer valid while open)

    void append();
    void insert();    // the same as append: records take their place in index order
    void edit();      // EngineError when there is no current record
    // Stores the record. A duplicate key in a unique index is an EngineError
    // of kind KeyViolation naming the table; the record then stays in insert
    // or edit state, to be corrected or cancelled.
    void post();
    void cancel();
    void deleteRecord();   // deletes the current record; the next one becomes current

    // Table-level operations.
    bool exists() const;                  // the table's file is in the database's directory
    void createTable(const TableDef &def); // the table must be closed
    void deleteTable();                   // closes the table first
    void emptyTable();                    // open or closed

    // Whole batches inside one transaction (the extract is written this way).
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    TableDef definition() const;  // fields and indexes of the open table

private:
    friend class OrderedLoad;
    detail::TableParts parts();   // the table open
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace data
