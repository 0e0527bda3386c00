/*
 * Resolves a table's database name to a directory and a session, then finds, creates, deletes or
 * empties the table's file there. The name is first looked up as an alias of the default session,
 * whose database is opened when not yet connected. Otherwise it is taken as a path to an existing
 * directory, with the default session. Anything else is a MissingDatabase error. Each file
 * operation resolves the directory first, so it fails the same way.
 */
#include "data/TableLocation.h"

#include "data/TableFile.h"

#include <QDir>
#include <QFileInfo>

namespace data::detail {

QString TableLocation::directoryFor(const QString &table, Session **session) const
{
    // An alias known to the default session wins over a directory path with the same text.
    Database *found = database();
    if (found) {
        if (!found->connected())
            found->open();
        if (session)
            *session = &found->session();
        return found->directory();
    }
    if (!m_databaseName.isEmpty() && QFileInfo(m_databaseName).isDir()) {
        if (session)
            *session = &Session::defaultSession();
        return m_databaseName;
    }
    // The message names `table`, which for create() is the new table's name, not m_tableName.
    throw EngineError(ErrorKind::MissingDatabase,
                      QStringLiteral("Database '%1' of table '%2' is not defined").arg(m_databaseName, table));
}

QString TableLocation::directory(Session **session) const
{
    return directoryFor(m_tableName, session);
}

QString TableLocation::existingFile(Session **session) const
{
    const QString dir = directory(session);
    const QString file = findTableFile(dir, m_tableName);
    if (file.isEmpty())
        throw EngineError(
            ErrorKind::MissingTable,
            QStringLiteral("Table '%1' does not exist in '%2'").arg(m_tableName, QDir::toNativeSeparators(dir)));
    return file;
}

Database *TableLocation::database() const
{
    return Session::defaultSession().findDatabase(m_databaseName);
}

bool TableLocation::exists() const
{
    QString dir;
    // directory() may open the database as a side effect; any EngineError on the way counts as
    // "does not exist".
    try {
        dir = directory();
    } catch (const EngineError &) {
        return false;
    }
    return !findTableFile(dir, m_tableName).isEmpty();
}

void TableLocation::create(const TableDef &def, bool scratch) const
{
    const QString name = def.name.isEmpty() ? m_tableName : def.name;
    if (name.isEmpty())
        throw EngineError(ErrorKind::InvalidDefinition, QStringLiteral("Cannot create a table without a name"));
    // The errors on the way name the table being created.
    createTableFile(directoryFor(name, nullptr), name, def, scratch);
}

void TableLocation::remove() const
{
    // Each path out of directory() that returns also sets the session, so it is set for the
    // dereference below.
    Session *session = nullptr;
    const QString dir = directory(&session);
    deleteTableFile(dir, *session, m_tableName);
}

void TableLocation::empty(bool scratch) const
{
    Session *session = nullptr;
    const QString dir = directory(&session);
    emptyTableFile(dir, *session, m_tableName, scratch);
}

} // namespace data::detail
