#include "data/TableConnection.h"

#include "data/Filter.h"
#include "data/TableFile.h"

namespace data::detail {

namespace {

// 256 MiB, given to mmap_size in bytes.
constexpr qint64 kMmapBytes = 256ll * 1024 * 1024;
// 64 MiB expressed in KiB; a negative cache_size is read by SQLite as a size in KiB.
constexpr int kScratchCacheKiB = 64 * 1024;

} // namespace

void TableConnection::open(const QString &path, const QString &table)
{
    m_path = path;
    m_table = table;
    m_db = openConnection(path, false, QStringLiteral("open"), table);
}

void TableConnection::applyPragmas()
{
    // Memory-mapped reads make passes over big tables cheap; a table
    // written in bulk would remap as it grows. The page cache of a scratch
    // table may be large as it is written in bulk.
    if (!m_scratch)
        exec(QStringLiteral("PRAGMA mmap_size=%1").arg(kMmapBytes).toUtf8().constData());
    const int cache = m_cacheKiB > 0 ? m_cacheKiB : (m_scratch ? kScratchCacheKiB : 0);
    if (cache > 0)
        exec(QStringLiteral("PRAGMA cache_size=-%1").arg(cache).toUtf8().constData());
    if (m_scratch) {
        // Its indexes are made in one go at the end of a load: the sort may
        // use a second core.
        exec("PRAGMA threads=2");
        exec("PRAGMA synchronous=OFF");
        const int rc = exec("PRAGMA journal_mode=MEMORY");
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("opening"));
    }
}

void TableConnection::close() noexcept
{
    m_setAside.clear();
    m_db.reset();
}

int TableConnection::exec(const char *sql) const
{
    return sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr);
}

void TableConnection::fail(int rc, const QString &doing) const
{
    raiseTableError(m_db.get(), rc, doing, m_table, m_path);
}

bool TableConnection::isEmpty() const
{
    StatementHandle st;
    // True only when the statement prepares and its first step finds no row, so an error while
    // reading counts as not empty and setIndexesAside then drops nothing.
    return prepareStatement(m_db.get(), "SELECT 1 FROM records LIMIT 1", &st) == SQLITE_OK
           && sqlite3_step(st.get()) == SQLITE_DONE;
}

void TableConnection::setIndexesAside(const QList<IndexInfo> &indexes)
{
    if (!m_scratch || !isEmpty())
        return;
    StatementHandle st;
    for (const IndexInfo &ix : indexes) {
        if (ix.def.primary || ix.def.unique || ix.sqlIndex.isEmpty())
            continue;
        QByteArray create;
        // The index's own CREATE text from the schema; an index with no stored SQL leaves create
        // empty and is kept.
        if (prepareStatement(m_db.get(), "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?", &st)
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
        // An index is remembered only when it was actually dropped, so a remake never runs a
        // CREATE for an index that still exists.
        if (exec(drop.constData()) == SQLITE_OK)
            m_setAside.append({ix.sqlIndex, create});
    }
}

void TableConnection::remakeSetAside(const QString &only)
{
    // i moves on only past skipped entries; removeAt shifts the next entry into slot i.
    for (qsizetype i = 0; i < m_setAside.size();) {
        if (!only.isEmpty() && m_setAside[i].sqlIndex != only) {
            ++i;
            continue;
        }
        const int rc = exec(m_setAside[i].create.constData());
        // fail() raises before removeAt, so the failed entry and every one after it stay listed
        // for a later remake.
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("building the indexes"));
        m_setAside.removeAt(i);
    }
}

} // namespace data::detail
