#pragma once

// Internal: which table a table component means, and what is done to its
// file while the table is closed. The database is an alias of the default
// session or a directory path; the file is found in its directory without
// regard to case (see TableFile.h).

#include "data/Engine.h"
#include "data/Types.h"

#include <QString>

namespace data::detail {

class TableLocation {
public:
    const QString &databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &alias) { m_databaseName = alias; }
    const QString &tableName() const { return m_tableName; }
    void setTableName(const QString &name) { m_tableName = name; }

    // The directory of the database, which opens if need be, and the
    // session whose passwords open its tables; EngineError when the
    // database is not defined.
    QString directory(Session **session = nullptr) const;
    // The table's file; EngineError when there is none.
    QString existingFile(Session **session) const;
    // The database of the alias; nullptr when the database is a directory path.
    Database *database() const;

    bool exists() const;
    // Creates the file from `def`, named def.name or else the table name.
    // For a scratch table the non-unique indexes also carry every field.
    void create(const TableDef &def, bool scratch) const;
    // Delete or empty the file once its catalogue (and password) has been
    // checked, so a file that is not a table file is never touched.
    void remove() const;
    void empty(bool scratch) const;   // a scratch table without syncing

private:
    // As directory(), with errors that name `table`.
    QString directoryFor(const QString &table, Session **session) const;

    QString m_databaseName;
    QString m_tableName;
};

} // namespace data::detail
