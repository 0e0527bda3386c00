#pragma once

// Internal: the connection of an open table to its file, on the engine's
// lock settings. Once the catalogue has been read it gets the pragmas the
// table wants: memory-mapped reads for a shared table; for a scratch table
// (the extract) no syncing, the journal in memory and a big page cache. It
// also keeps the indexes that a bulk load into an empty scratch table set
// aside, until they are made again before the next read or the commit.

#include "data/SqliteHandle.h"
#include "data/TableSql.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>

namespace data::detail {

class TableConnection {
public:
    // Settings for the next opening.
    void setScratch(bool on) { m_scratch = on; }
    bool scratch() const { return m_scratch; }
    void setCacheKiB(int kib) { m_cacheKiB = std::max(0, kib); }   // 0: the default

    // Opens `path`, the file of `table`; EngineError when it cannot.
    void open(const QString &path, const QString &table);
    // After the catalogue has been read: a pragma that reads it first would
    // wait for a lock another program holds on its own, and that wait
    // would be shown twice.
    void applyPragmas();
    // Every statement on the connection must have been finalized.
    void close() noexcept;

    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db.get(); }
    const QString &path() const { return m_path; }
    const QString &table() const { return m_table; }

    // Runs SQL that returns no rows; the SQLite result.
    int exec(const char *sql) const;
    // An SQLite result as the EngineError that names the table; `doing`
    // says what failed ("reading", "posting a record", ...).
    [[noreturn]] void fail(int rc, const QString &doing) const;

    // Whether the table holds no record; false when that cannot be read.
    bool isEmpty() const;

    // Drops the non-unique indexes of an empty scratch table, remembering
    // how to make them again: made once, sorted, at the end of a load costs
    // a good part less than updating them on every insert. Unique indexes
    // stay, as a post must see its key violation at once.
    void setIndexesAside(const QList<IndexInfo> &indexes);
    void remakeIndexes()
    {
        if (!m_setAside.isEmpty())
            remakeSetAside({});
    }
    // Makes the one SQL index `sqlIndex` again now, when it was set aside:
    // rows stored in its own order then go to its end as they come.
    void remakeIndex(const QString &sqlIndex) { remakeSetAside(sqlIndex); }
    // A rollback brought them back by itself.
    void forgetIndexesSetAside() { m_setAside.clear(); }

private:
    void remakeSetAside(const QString &only);   // empty: every one

    ConnectionHandle m_db;
    QString m_path;
    QString m_table;
    bool m_scratch = false;
    int m_cacheKiB = 0;
    struct SetAside {
        QString sqlIndex;
        QByteArray create;   // the statement that makes it again
    };
    QList<SetAside> m_setAside;
};

} // namespace data::detail
