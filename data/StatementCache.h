#pragma once

// Internal: the row queries of an open table, each prepared once for its
// shape (a StmtKey) and bound anew for every run: binding, stepping a batch
// of rows into a row set, and reading by row id the fields a batch left
// out. A run leaves its statement reset, so no read lock outlives it;
// unless the caller holds the read lock (Table::setHoldReadLock): then a
// run takes it once and keeps it, and a pass reads on from its open
// statement until the lock is given back. A pass over the whole table right
// after an ordered load is answered from the rows the load kept (KeptRows).

#include "data/KeptRows.h"
#include "data/RowCondition.h"
#include "data/RowSet.h"
#include "data/SqliteHandle.h"
#include "data/TableConnection.h"
#include "data/TableSchema.h"
#include "data/TableSql.h"

#include <QList>

#include <memory>
#include <unordered_map>

namespace data::detail {

class StatementCache {
public:
    // What the placeholders of a row query take their values from, besides
    // the range and the filter.
    struct BindContext {
        const RowSet *anchorRows = nullptr;   // the row a seek starts from
        int anchorRow = 0;
        const QList<Value> *keyValues = nullptr;
        const Value *locateValue = nullptr;
        int limit = 1;
    };

    StatementCache(TableConnection &connection, const TableSchema &schema, const RowCondition &condition)
        : m_connection(connection), m_schema(schema), m_condition(condition)
    {
    }
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // The key of a row query on the current index, range and filter, that
    // fetches the fields read so far (`fieldsRead`, a bit each) and the key.
    StmtKey key(Query query, quint64 fieldsRead) const;

    // Runs a row query for up to ctx.limit rows into `out`. With
    // `mayStream`, a pass under a held read lock that fills the batch keeps
    // its statement open for readOn().
    void run(const StmtKey &key, const BindContext &ctx, RowSet &out, bool mayStream = false);
    // The next batch of a pass from its open statement, when one is open
    // that fetches `columns`; otherwise false, and the statement is closed.
    bool readOn(quint64 columns, RowSet &out, int limit);
    // The number of visible records.
    int count();
    // Reads the fields of one buffered row that its batch left out; a row
    // deleted by another program meanwhile reads as nulls.
    void loadRow(RowSet &rows, int r);

    void setHoldReadLock(bool on);   // off gives the lock back
    // Ends the read transaction of a held read lock, closing the open
    // statement of a pass first. A write after it commits on its own.
    void releaseReadLock() noexcept;

    // Finalizes every statement: the current index or the filter changed,
    // or the table closes. Kept rows are forgotten.
    void clear() noexcept;

    // The rows an ordered load stored, for the next pass over the whole
    // table (see KeptRows); forgotten at any write or rollback.
    void keep(std::unique_ptr<KeptRows> rows) { m_kept = std::move(rows); }
    void forgetKept() noexcept;
    // PRAGMA data_version of the connection: changed by another
    // connection's commit, not by one of this table's own.
    qint64 dataVersion();

private:
    // A prepared row query and where its placeholders and columns go.
    struct Prepared {
        StatementHandle stmt;
        QList<BindOp> binds;
        QList<int> columnFields;   // field of each selected column after the row id
        int rowidField = -1;       // the field that is the row id, filled from it
    };

    Prepared &prepared(const StmtKey &key);
    // `stream`: the statement goes on past the limit and stays open for the
    // next batch, so the text of its anchor must be copied.
    void bindAll(const Prepared &p, const BindContext &ctx, bool stream);
    int stepInto(sqlite3_stmt *st, const Prepared &p, RowSet &out, int limit);
    bool stepBatch(const Prepared &p, RowSet &out, int limit, bool keepOpen);
    // A statement prepared once into `slot`, on its first use.
    sqlite3_stmt *persistent(StatementHandle &slot, const QByteArray &sql);
    // Steps a statement for its one row and reads the integer in its first
    // column; a failure is raised, saying what was `doing`.
    qint64 singleInteger(sqlite3_stmt *st, const QString &doing);
    void beginReadSpan();
    void closeStream() noexcept;
    // Whether a row query is a pass from the first record that the kept
    // rows answer; they are forgotten when the file changed meanwhile.
    bool keptAnswers(const StmtKey &key);
    // The next rows of a pass over the kept rows, up to `limit`; at their
    // end they are forgotten.
    void readKept(RowSet &out, int limit);

    TableConnection &m_connection;
    const TableSchema &m_schema;
    const RowCondition &m_condition;
    std::unordered_map<StmtKey, Prepared, StmtKeyHash> m_statements;
    StatementHandle m_rowById;
    // The open statement of a pass under a held read lock (one of
    // m_statements), and the fields it was made to fetch.
    const Prepared *m_stream = nullptr;
    quint64 m_streamColumns = 0;
    // Whether to keep the read lock between reads, and whether a read
    // transaction of ours is open.
    bool m_holdReads = false;
    bool m_readSpan = false;
    std::unique_ptr<KeptRows> m_kept;
    StatementHandle m_dataVersion;
    // The next of the kept rows a pass reads, while it reads them; -1 otherwise.
    qint64 m_keptNext = -1;
};

} // namespace data::detail
