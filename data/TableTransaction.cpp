/*
 * Runs the SQLite write transaction of an open table and tracks it in m_active. begin releases the
 * statement cache's read lock before BEGIN IMMEDIATE, then sets the indexes aside. commit remakes
 * them before COMMIT, so they are committed with the data. rollback and abandon discard the kept
 * statements and leave the flag cleared.
 */
#include "data/TableTransaction.h"

#include "data/Engine.h"

namespace data::detail {

void TableTransaction::begin()
{
    if (m_active)
        throw EngineError(ErrorKind::WrongState,
                          QStringLiteral("Table '%1' is already in a transaction").arg(m_connection.table()));
    m_statements.releaseReadLock();
    const int rc = m_connection.exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        m_connection.fail(rc, QStringLiteral("starting a transaction"));
    m_active = true;
    m_connection.setIndexesAside(m_schema.indexes());
}

void TableTransaction::commit()
{
    if (!m_active)
        return;
    m_connection.remakeIndexes();
    const int rc = m_connection.exec("COMMIT");
    if (rc != SQLITE_OK)
        m_connection.fail(rc, QStringLiteral("committing"));
    m_active = false;
}

void TableTransaction::rollback()
{
    if (!m_active)
        return;
    // The rollback result is not checked; the state is reset either way.
    m_connection.exec("ROLLBACK");
    m_active = false;
    m_connection.forgetIndexesSetAside();
    m_statements.forgetKept();
}

void TableTransaction::abandon() noexcept
{
    if (m_active)
        m_connection.exec("ROLLBACK");
    m_active = false;
    m_statements.forgetKept();
}

} // namespace data::detail
